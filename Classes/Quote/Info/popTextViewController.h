#pragma once
// The agreement and notice pop-up (550 × 400): one flag chooses the title, the text (a bundle
// text, an account confirmation, a login notice as HTML or the futures settlement statement) and
// the two buttons. The answer goes to the main screen as donekhxyBtnClick / cancelkhxyBtnClick with
// the flag; the main screen dismisses the pop-up. Notices are shown through notice_html (no script,
// no remote load); a tapped link is offered to the browser and counts as accepting.

#include <memory>
#include <optional>
#include <string>

#include "Classes/Net/TradeLink/AsyncRecver.h"
#include "Classes/Net/Hub/EGetData.h"
#include "Classes/Views/Host/jjkhxyDelegate.h"
#include "Classes/Tools/myActionViewController.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/Navigation.h"
#include "platform/uikit/Switch.h"
#include "platform/uikit/TextView.h"
#include "platform/uikit/WebView.h"

class popTextViewController : public ui::NavigationController, public ui::WebViewDelegate, public TradeReceiver {
public:
    static constexpr double kWidth = 550, kHeight = 400;

    // What a flag shows: title, bundle text (or none), the two button texts (no right button: "").
    struct Kind {
        std::string title, bundleText, ok, cancel;
    };
    static Kind kindOf(int flag);

    // initWithflag:theData:withIndex:
    static std::shared_ptr<popTextViewController> initWithflag(int flag, std::weak_ptr<EGetData> hub, int32_t index);
    std::string className() const override { return "popTextViewController"; }

    void viewDidAppear(bool animated) override;
    void readfile();
    void readfile2();
    void OnOk();
    void OnCancel();
    bool shouldStartLoad(ui::WebView&, const ns::URLRequest& request, ui::NavigationType type) override;

    void setMydelegate(std::weak_ptr<jjkhxyDelegate> d) { mydelegate = std::move(d); }
    void setMyactiondelegate(std::weak_ptr<actionDelegate> d) { myactiondelegate = std::move(d); }

    int flag = 0;
    int32_t selectedIndex = 0, windindex = 0;
    std::weak_ptr<jjkhxyDelegate> mydelegate;
    std::weak_ptr<actionDelegate> myactiondelegate;
    std::shared_ptr<ui::ViewController> aView;
    std::shared_ptr<ui::TextView> contentview;
    std::shared_ptr<ui::WebView> webview;
    std::shared_ptr<ui::Label> tipsLabel;
    std::shared_ptr<ui::Switch> nextShowControl;

private:
    void build();
    std::string accountConfirmation() const;
    std::weak_ptr<EGetData> eGetdata;
};
