// The trade answers the screens outside the order forms take, over any answer text: parsed as the
// trade link parses it and delivered to one receiver, chosen by the first byte (its low nibble):
//   0: the login form, under the login and each follow-up it asks (shareholders, contracts, risk
//      check, suitability);
//   1: the reconnection's relogin, the first try or a later one (bit 4);
//   2: the key exchange, as its touch or its shake answer (bit 4), started as the login starts it;
//   3: a daily reference loader (bits 4-5: funds, products, banks, multi-account banks) under each
//      kind of its chain, after it asked its first;
//   4: the funds line of the side panel or the trade screen (bit 4) on each tab, under the holdings
//      and funds kinds, after it asked;
//   5: the subscription form (a fund or a product, bit 4) under each kind it answers;
//   6: the mobile-number check pop-up, as the code's and the check's answer;
//   7: the trade page view, under a page's own index and its account-service index;
//   8: the main screen, as the futures statement of the day before (after a login) and, when the
//      statement is shown and confirmed, as the confirmation's answer.
// The rest is the answer text. The alerts an answer raises are answered with their first button;
// the virtual clock then runs on past every delay and countdown an answer starts, so each input's
// work ends within it. Nothing may crash or read outside what it was given.
// The clock runs only as far as the input's receiver needs: beyond it only the trade link's
// one-second tick is left, and each of its rounds of the loop costs an input much of its run. The
// mobile-number check's countdown is the longest; the other receivers' longest delay is a next step
// a second after an answer (the funds line runs its own guard out).
//
// The screens run on the screen test kit (virtual time, a key window, the trade link's double),
// set up once per process; each input gets fresh screens and a fresh logged-in session state.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "Classes/Model/Tables/Tradeccf.h"
#include "Classes/Net/TradeLink/ParseRecv.h"
#include "Classes/Quote/Info/popTextViewController.h"
#include "Classes/Shell/MainScreen/MainViewController.h"
#include "Classes/Trade/Funds/RIvoduFundRGView.h"
#include "Classes/Trade/Login/ETLoginView.h"
#include "Classes/Trade/Login/NSReconnObject.h"
#include "Classes/Trade/Login/QorT2EEEx.h"
#include "Classes/Trade/Main/FundsLineFeed.h"
#include "Classes/Trade/Main/TradeListLoader.h"
#include "Classes/Views/Popups/popSmsViewController.h"
#include "Classes/Views/Web/RIvoduWebView.h"
#include "fuzz/ScreenRuns.h"
#include "tests/Classes/Trade/Login/LoginTestSupport.h"

namespace {

struct KeyOwner : SSLDelegate {
    void StartLogin(bool) override {}
};
struct Lists : TradeListLoaderDelegate {};

class Screens : public fuzz_screens::Runner {
public:
    void Run(uint8_t pick, const std::string& text) {
        Fresh();
        auto answer = std::make_shared<ParseRecv>();
        answer->parseText(text);
        const bool bit4 = (pick & 0x10) != 0;
        double delays = kNextStepDelay;
        switch (pick & 0x0F) {
        case 0: Login(answer); break;
        case 1: Relogin(answer, bit4); break;
        case 2: KeyExchange(answer, bit4); break;
        case 3: Loader(answer, (pick >> 4) & 3); break;
        case 4: FundsLine(answer, bit4); break;
        case 5: Subscription(answer, bit4); break;
        case 6: delays = popSmsViewController::kCountdown; MobileCheck(answer); break;
        case 7: TradePage(answer); break;
        case 8: MainView(answer); break;
        default: break;
        }
        Finish(delays + 1);
    }

private:
    static constexpr double kNextStepDelay = 1;

    void Login(const std::shared_ptr<ParseRecv>& answer) {
        auto& client = *hub->clientinfos;
        auto config = std::make_shared<JyConfig>();
        config->qsname = "Vesk证券";
        config->qsid = 1;
        config->loginmode = std::make_shared<std::vector<std::shared_ptr<LoginMode>>>(
            std::vector{logintest::mode(8, "资金账号"), logintest::mode(9, "客户号")});
        config->secure = std::make_shared<std::vector<std::shared_ptr<SecureMode>>>(
            std::vector{logintest::secure(0, "验证码")});
        client.caches->initloginInfo("vesk");
        client.qsconfigs = std::make_shared<QsConfig>(QsConfig::Empty{});
        client.qsconfigs->jyconfigs.push_back(config);
        client.localjysites->tradesites = std::make_shared<std::vector<std::shared_ptr<TradeSite>>>(
            std::vector{logintest::site("站点一", 27111), logintest::site("站点二", 27112)});
        client.tradeccf->m_btzcsdxglflag = true;

        auto loginHost = std::make_shared<logintest::RecordingHost>();
        auto form = logintest::makeForm(hub, loginHost, pickers);
        form->connectLink = [](bool, bool) { return -1; };
        form->InitLoginset();
        form->reloadData1();
        window->addSubview(form);
        form->reloadData();
        loop.runUntilIdle();
        // The login, then each follow-up as the login's outcome asks it.
        for (int32_t kind : {1, 2, 95, 160, 188}) {
            form->OnReceiveData(kind, answer);
            Settle();
        }
        form->removeFromSuperview();
        Settle();
    }

    void Relogin(const std::shared_ptr<ParseRecv>& answer, bool later) {
        hub->setNetStat(1);
        auto recon = NSReconnObject::initWithGetData(hub);
        recon->systemFunc = [](int32_t) {};
        recon->connectLink = [](bool, bool) { return -1; };
        recon->m_bfirstflag = !later;
        recon->OnReceiveData(RIvoduComm::kLogin, answer);
        Settle();
    }

    void KeyExchange(const std::shared_ptr<ParseRecv>& answer, bool shake) {
        auto owner = std::make_shared<KeyOwner>();
        auto exchange = QorT2EEEx::InitWithParam(hub, owner);
        exchange->StartSSLShake();
        loop.runUntilIdle();
        exchange->OnReceiveData(shake ? QorT2EEEx::kShake : QorT2EEEx::kTouch, answer);
        Settle();
        hub->ResetDesKey();
    }

    void Loader(const std::shared_ptr<ParseRecv>& answer, int family) {
        auto& client = *hub->clientinfos;
        client.caches->initloginInfo("vesk");
        client.m_zjzh = "10001";
        client.initcache();
        auto lists = std::make_shared<Lists>();
        auto loader = TradeListLoader::make(static_cast<TradeListLoader::Family>(family), hub);
        loader->delegate = lists;
        loader->startQuery();
        loop.runUntilIdle();
        for (int32_t kind : {21, 20, 19, 72, 71, 70, 207, 3, 116}) {
            loader->OnReceiveData(kind, answer);
            Settle();
        }
    }

    void FundsLine(const std::shared_ptr<ParseRecv>& answer, bool tradeScreen) {
        FundsLineFeed feed(tradeScreen ? FundsLineFeed::Host::TradeScreen : FundsLineFeed::Host::SidePanel);
        feed.eGetData = hub;
        feed.windindex = 7;
        feed.views = {ui::make<ui::Label>(cg::Rect(0, 0, 2000, 36)), ui::make<ui::ScrollView>(cg::Rect(0, 0, 600, 40)),
                      ui::make<ui::Button>(), 40};
        for (auto tab : {FundsLineFeed::Tab::Stock, FundsLineFeed::Tab::Fund, FundsLineFeed::Tab::Product}) {
            feed.tab = tab;
            feed.cleandata();
            feed.showrmbzc();
            for (int32_t kind : {6, 17, 73, 10}) feed.OnReceiveData(kind, answer);
            feed.switchbz();
            feed.redraw();
            loop.advance(FundsLineFeed::kGuardSeconds + 1);
        }
        Settle();
    }

    void Subscription(const std::shared_ptr<ParseRecv>& answer, bool product) {
        hub->getJjdmInfo(tradekit::fundCodes().get());
        hub->getJjZhInfo(tradekit::fundAccounts({{"01", "华夏基金", "F0001"}}).get());
        hub->getLcdmInfo(tradekit::fundCodes(tradekit::sampleProducts(), true).get());
        hub->getLcZhInfo(tradekit::fundAccounts({{"A1", "理财公司", "L0001"}}, true).get());
        auto form = wire(RIvoduFundRGView::make(cg::Rect(0, 0, 374, 600), 100, 250, 1, false, hub));
        form->ResetJjgs(product);
        form->m_bButtonshowflag = true;
        show(form);
        for (int32_t kind : {50, 24, 78, 146, 148, 151, 159, 160, 161, 162, 163}) {
            form->OnReceiveData(kind, answer);
            Settle();
        }
        form->cleanscreen();
        form->removeFromSuperview();
        Settle();
    }

    void MobileCheck(const std::shared_ptr<ParseRecv>& answer) {
        auto check = popSmsViewController::initWithflag(0, hub);
        Present(check);
        for (int32_t kind : {165, 166}) {
            check->OnReceiveData(kind, answer);
            Settle();
        }
        Dismiss();
    }

    void TradePage(const std::shared_ptr<ParseRecv>& answer) {
        auto& client = *hub->clientinfos;
        auto page = RIvoduWebView::make(cg::Rect(0, 0, 700, 600), true);
        page->eGetData = hub;
        page->windindex = hub->g_TradeComm()->areceiver().SetWinobjs(page);
        client.webdict = std::make_shared<std::unordered_map<std::string, std::shared_ptr<webinfo>>>();
        auto entry = [&](int16_t index, int32_t fm, int32_t func, bool own) {
            auto info = std::make_shared<webinfo>();
            info->nwebindex = index;
            info->nfmid = fm;
            info->nfuncid = func;
            info->bselffunc = own;
            info->destview = page->WebView;
            (*client.webdict)[std::to_string(index)] = info;
        };
        entry(2001, 100, 502, false);
        entry(2002, 338, 338, true);
        for (int32_t kind : {1999, 2001, 2002, 2003}) {
            page->OnReceiveData(kind, answer);
            Settle();
        }
    }

    void MainView(const std::shared_ptr<ParseRecv>& answer) {
        auto& client = *hub->clientinfos;
        auto config = std::make_shared<JyConfig>();
        config->showAB = 1;
        client.qsconfigs = std::make_shared<QsConfig>();
        client.qsconfigs->jyconfigs.push_back(config);
        client.hqParams = std::make_shared<HqParamInfo>();
        client.jyParams = std::make_shared<JyParamInfo>();
        client.m_zjzh = "88000004";
        auto main = MainViewController::initWithPara(hub);
        window->setRootViewController(main);
        loop.runUntilIdle();
        main->GetQhDzd();
        main->OnReceiveData(204, answer);
        // The statement shows after a short delay; its OK sends the confirmation.
        loop.advance(1);
        Settle();
        if (auto shown = std::dynamic_pointer_cast<popTextViewController>(main->presentedViewController())) {
            shown->OnOk();
            loop.runUntilIdle();
        }
        main->OnReceiveData(205, answer);
        Settle();
        if (main->presentedViewController()) main->dismissViewController(false);
        window->setRootViewController(root);
        main.reset();
        loop.runUntilIdle();
        // What the main screen's panels asked of the quote link goes with the input.
        quotes->clear();
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > (1u << 16)) return 0;
    static Screens* screens = fuzz_screens::Runner::Once<Screens>();
    screens->Run(data[0], std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
    return 0;
}
