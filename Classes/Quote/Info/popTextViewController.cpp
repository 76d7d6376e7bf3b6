/*
 * Builds a one-page pop-up whose title, buttons and text source all follow from a single flag.
 * initWithflag stores the flag and the row index, registers the controller with the trade receiver
 * and then builds the views; the text is filled in only after the page has appeared, by readfile
 * or, for flag 30, readfile2. The left button, or a tapped link in a notice, answers the delegate
 * with donekhxyBtnClick and the right button with cancelkhxyBtnClick. The hub and the delegate are
 * held weakly, so each use locks them first and does nothing when they are gone.
 */
#include "Classes/Quote/Info/popTextViewController.h"

#include "Classes/Net/TradeLink/RIvoduComm.h"
#include "Classes/Quote/Info/NoticeHtml.h"
#include "Classes/Quote/Info/OutsideLink.h"
#include "Classes/Tools/ScreenSession.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Encoding.h"
#include "platform/foundation/RunLoop.h"
#include "platform/uikit/Button.h"

// The second field steers readfile: when it is not empty the text comes from the bundle, otherwise
// the flag itself picks the source. An empty last field leaves the page without a right button. A
// flag not listed here gets a blank title and the accept and refuse buttons.
popTextViewController::Kind popTextViewController::kindOf(int flag) {
    switch (flag) {
        case 0: return {"基金开户协议", "jjfx", "接受", "不接受"};
        case 1: return {"理财开户协议", "lcfx", "接受", "不接受"};
        case 2: return {"定期定额基金投资计划协议书", "jjzndtexfx", "接受", "不接受"};
        case 3: return {"定期定额理财投资计划协议书", "lczndtexfx", "接受", "不接受"};
        case 4: return {"银证功能证券端激活", "", "激活", "取消"};
        case 5: return {"风险提示", "risktip", "接受", "不接受"};
        case 6: return {"首次使用风险揭示", "", "接受", "不接受"};
        case 7: return {"IPO风险揭示", "ggipofx", "接受", "不接受"};
        case 20: return {"提示信息", "", "关闭", ""};
        case 21: return {"提示信息", "", "接受", "不接受"};
        case 25: return {"", "", "确定", ""};
        case 30: return {"期货结算单", "", "确认", "取消"};
        default: return {"", "", "接受", "不接受"};
    }
}

std::shared_ptr<popTextViewController> popTextViewController::initWithflag(int flag, std::weak_ptr<EGetData> hub,
                                                                           int32_t index) {
    auto vc = ui::make<popTextViewController>();
    vc->flag = flag;
    vc->selectedIndex = index;
    vc->eGetdata = std::move(hub);
    // Without a hub or a trade link nothing is registered and windindex stays 0. The fields above
    // must be set before build, which reads the flag to choose title and buttons.
    if (auto h = vc->eGetdata.lock(); h && h->g_TradeComm()) vc->windindex = h->g_TradeComm()->areceiver().SetWinobjs(vc);
    vc->build();
    return vc;
}

void popTextViewController::build() {
    auto self = std::static_pointer_cast<popTextViewController>(shared_from_this());
    navigationBar().barStyle = 0;
    aView = ui::make<ui::ViewController>();
    // The text grows and shrinks with the page from the pop-up's own size; from the screen's size
    // a form sheet would squeeze it away.
    aView->view()->setFrame(cg::Rect(0, 0, kWidth, kHeight));
    aView->view()->setBackgroundColor(ui::Color::white());
    contentview = ui::make<ui::TextView>(cg::Rect(0, 35, kWidth, 374));
    contentview->setFont(ui::Font::named("Georgia", 18).value_or(ui::Font::systemFont(18)));
    contentview->editable = false;
    contentview->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
    webview = ui::make<ui::WebView>(cg::Rect(0, 35, kWidth, 374));
    webview->setBackgroundColor(ui::Color::white());
    webview->dataDetectorTypes = 1;
    webview->delegate = self;
    tipsLabel = ui::make<ui::Label>(cg::Rect(0, 44, 400, 40));
    tipsLabel->setBackgroundColor(ui::Color::white());
    tipsLabel->setTextColor(ui::Color::black());
    tipsLabel->setFont(ui::Font::systemFont(16));
    tipsLabel->setText("下次登录是否显示 ");
    nextShowControl = ui::make<ui::Switch>(cg::Rect(410, 48, 0, 0));
    nextShowControl->setTag(1);
    nextShowControl->setBackgroundColor(ui::Color::clear());
    // The switch starts on whatever was stored before, so OnOk saves 1 unless the user turns it
    // off.
    nextShowControl->setOn(true);
    const Kind kind = kindOf(flag);
    aView->setTitle(kind.title);
    auto barButton = [&](const std::string& title, void (popTextViewController::*click)(), const char* selector) {
        auto b = ui::Button::withType(ui::Button::Type::System);
        b->setFrame(cg::Rect(0, 0, 70, 30));
        b->setTitle(title);
        b->addTarget(ns::Action::method(self, selector, click), ui::TouchUpInside);
        return std::make_shared<ui::BarButtonItem>(b);
    };
    aView->navigationItem().leftBarButtonItem = barButton(kind.ok, &popTextViewController::OnOk, "OnOk");
    // Flags 20 and 25 have no cancel text, so they show the left button alone.
    if (!kind.cancel.empty())
        aView->navigationItem().rightBarButtonItem =
            barButton(kind.cancel, &popTextViewController::OnCancel, "OnCancel");
    aView->view()->addSubview(contentview);
}

void popTextViewController::viewDidAppear(bool animated) {
    ui::NavigationController::viewDidAppear(animated);
    // This can run more than once for the same pop-up; without the check a second appearance would
    // push the page again.
    if (viewControllers().empty()) pushViewController(aView, false);
    auto self = std::static_pointer_cast<popTextViewController>(shared_from_this());
    // A delay of 0 puts the filling on the main run loop after this callback has returned, so the
    // page is on the stack before its text is set.
    ns::RunLoop::main().performAfter(0, flag == 30 ? ns::Action::method(self, "readfile2", &popTextViewController::readfile2)
                                                   : ns::Action::method(self, "readfile", &popTextViewController::readfile));
}

std::string popTextViewController::accountConfirmation() const {
    const ClientInfo& ci = screen::client(eGetdata);
    // An index outside the client list gives an empty text, as does a null entry below. A missing
    // single field only leaves its value blank, and its caption stays.
    if (!ci.khxxs || selectedIndex < 0 || selectedIndex >= static_cast<int32_t>(ci.khxxs->size())) return {};
    const auto& k = (*ci.khxxs)[static_cast<size_t>(selectedIndex)];
    if (!k) return {};
    return "请确认以下客户信息:\r\r账户名称: " + k->khmc.value_or("") + "\r账户状态: " + k->GetBzStr().value_or("") +
           "\r证件类别: " + k->GetZJLBStr().value_or("") + "\r证件号码: " + k->zjhm.value_or("");
}

void popTextViewController::readfile() {
    const Kind kind = kindOf(flag);
    if (!kind.bundleText.empty()) {
        std::string text;
        // The risk notice is UTF-8, the agreements GB18030; a missing or undecodable file shows nothing.
        if (const auto path = ns::Bundle::main().pathForResource(kind.bundleText, "txt"))
            text = ns::readText(*path, flag == 5 ? ns::Encoding::UTF8 : ns::Encoding::GB18030).value_or("");
        // The switch row takes the 40 points from 44 to 84, so the text moves down from 35 to 84
        // and shrinks from 374 to 325. Its bottom edge stays at 409 (35 + 374 = 84 + 325).
        if (flag == 5) {
            contentview->setFrame(cg::Rect(0, 84, kWidth, 325));
            aView->view()->addSubview(tipsLabel);
            aView->view()->addSubview(nextShowControl);
        }
        contentview->setText(text);
        return;
    }
    if (flag == 4) {
        contentview->setText(accountConfirmation());
        return;
    }
    if (flag == 20 || flag == 25) {
        const ClientInfo& ci = screen::client(eGetdata);
        const std::string notice = (flag == 20 ? ci.strlogintsxx1 : ci.strttltsxx).value_or("");
        // With no notice the empty text view simply stays on the page.
        if (notice.empty()) return;
        webview->loadHTMLString(notice_html::page(notice));
        // The web view was built with the same frame as the text view and takes its place.
        contentview->removeFromSuperview();
        aView->view()->addSubview(webview);
    }
}

void popTextViewController::readfile2() {
    auto hub = eGetdata.lock();
    std::string text;
    // The lines are joined with nothing between them, so any line break has to be in the lines
    // themselves. No hub or no list gives an empty text.
    if (hub && hub->qhdzdarr)
        for (const std::string& line : *hub->qhdzdarr) text += line;
    contentview->setText(text);
}

void popTextViewController::OnOk() {
    // Only the risk notice has the switch, and its value is kept only on acceptance; OnCancel
    // stores nothing. The value is set in memory even when there is no cache to save it to, and
    // the delegate is told in either case.
    if (flag == 5) {
        auto hub = eGetdata.lock();
        if (hub && hub->clientinfos) {
            auto& params = hub->clientinfos->versionParams;
            if (!params) params = std::make_shared<VersionParam>();
            params->riskUpdate = nextShowControl->isOn() ? 1 : 0;
            if (hub->clientinfos->caches) hub->clientinfos->caches->SaveVersionParam(params);
        }
    }
    if (auto d = mydelegate.lock()) d->donekhxyBtnClick(flag);
}

void popTextViewController::OnCancel() {
    if (auto d = mydelegate.lock()) d->cancelkhxyBtnClick(flag);
}

bool popTextViewController::shouldStartLoad(ui::WebView&, const ns::URLRequest& request, ui::NavigationType) {
    const std::string address = request.url.absoluteString();
    // Empty and about:blank addresses load in the view; any other address is refused at the end of
    // this method, so the notice never navigates away from its own page.
    if (address.empty() || address == "about:blank") return true;
    // The notice's link is its way of saying yes; the address itself only goes to the browser
    // after the user agrees.
    outside_link::offer(address);
    if (auto d = mydelegate.lock()) d->donekhxyBtnClick(flag);
    return false;
}
