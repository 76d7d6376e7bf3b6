// The answers of the screens the other screen targets do not build, as the screens take them. The
// first byte of the input chooses the screen (its value modulo kScreens); the rest is the answer:
//   0-6: one trade answer text, parsed as the trade link parses it and delivered under every kind
//        a form asks (kinds 0 to 1299), so that it lands on each of the screen's answer handlers:
//        0 the Hong Kong bank transfer (the customer's bank details, the transfer done), 1 the Hong
//        Kong new issue (its offer), 2 the fund holdings' redemption (the answer of a redemption
//        and of a conversion), 3 the fund plan changed from a list row (the row's dates as the
//        form reads them; the row is the answer's first), 4 and 5 the two token forms (their
//        status page), 6 the statement view (the statement's address);
//   7:   the sector list's page (answer 4604), decoded as the quote link decodes it;
//   8:   the information tree (answer 4631, its text the configuration file of the tree).
// The quote answers are the body after the connection's 18-byte header.
// The alerts an answer raises are answered with their first button, and the virtual clock runs on
// past the trade link's answer time-out, so each input's work ends within it. Nothing may crash
// or read outside what it was given. No address an answer names is fetched: the loader of the
// web views is the test kit's, which answers nothing.
//
// The screens run on the screen test kit (virtual time, a key window, the trade link's double),
// set up once per process; each input gets a fresh screen and a fresh logged-in session state.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Classes/Model/TradeRecords.h"
#include "Classes/Net/Hub/EGetData.h"
#include "Classes/Net/TradeLink/ParseRecv.h"
#include "Classes/Net/TradeLink/RIvoduComm.h"
#include "Classes/Quote/Info/DataInfoComponent.h"
#include "Classes/Quote/Lists/DataBkComponent.h"
#include "Classes/Trade/Funds/RIvoduFundSGView.h"
#include "Classes/Trade/Funds/RIvoduFundSHView.h"
#include "Classes/Trade/HongKong/EBankTransferViewHK.h"
#include "Classes/Trade/HongKong/RIvoduHkIpo.h"
#include "Classes/Trade/Tokens/ETdtlpView.h"
#include "Classes/Trade/Tokens/ETlptbView.h"
#include "Classes/Views/Web/DzjdView.h"
#include "fuzz/ScreenRuns.h"
#include "platform/foundation/Array.h"
#include "platform/foundation/Dictionary.h"
#include "platform/testkit/FakeURLLoader.h"

// Named, as the replay program compiles several targets into one file.
namespace screen_answers_fuzz {

class Screens : public fuzz_screens::Runner {
public:
    static constexpr int kScreens = 9;

    void Run(uint8_t pick, const std::string& text) {
        Fresh();
        const int screen = pick % kScreens;
        if (screen == 7) {
            SectorPage(text);
        } else if (screen == 8) {
            InfoTree(text);
        } else {
            auto answer = std::make_shared<ParseRecv>();
            answer->parseText(text);
            if (screen == 6)
                Statement(answer);
            else
                EveryKind(Make(screen, *answer), answer);
        }
        Settle();
        Finish(hub->g_TradeComm()->njobtimeout + 2);
    }

private:
    ns::test::FakeURLLoader::Scope noNetwork;

    std::shared_ptr<HostedTradeView> Make(int screen, const ParseRecv& answer) {
        const cg::Rect frame(0, 0, 374, 620);
        switch (screen) {
            case 0: return Shown(EBankTransferViewHK::make(frame, 100, 250, false, hub));
            case 1: return Shown(RIvoduHkIpo::make(frame, 100, 250, hub));
            case 2: return Shown(RIvoduFundSHView::make(frame, 100, 250, 1, false, hub));
            case 3: return FundPlan(answer);
            case 4: return Shown(ETdtlpView::make(frame, 100, 250, 0, 1, false, 0, hub));
            default: return Shown(ETlptbView::make(frame, 100, 250, 0, 1, false, 0, hub));
        }
    }
    template <class Form>
    std::shared_ptr<HostedTradeView> Shown(std::shared_ptr<Form> form) {
        wire(form);
        form->m_bButtonshowflag = true;
        show(form);
        return form;
    }

    // The fund plan form as the details screen opens it to change a plan: the row's ten fields
    // (code, name, start, end, next date, amount, referrer, order date, number, serial).
    std::shared_ptr<HostedTradeView> FundPlan(const ParseRecv& answer) {
        auto form = wire(RIvoduFundSGView::make(cg::Rect(0, 0, 374, 600), 100, 250, 1, false, hub));
        form->ResetJjgs(true, false);
        form->cleanscreen();
        std::vector<std::string> f = answer.sData.empty() ? std::vector<std::string>{} : answer.sData[0];
        f.resize(10);
        form->SetXgInfo(f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8], f[9]);
        form->m_bButtonshowflag = true;
        show(form);
        return form;
    }

    void EveryKind(const std::shared_ptr<HostedTradeView>& form, const std::shared_ptr<ParseRecv>& answer) {
        for (int32_t kind = 0; kind < 1300; ++kind) form->OnReceiveData(kind, answer);
        Settle();
        form->cleanscreen();
        form->removeFromSuperview();
    }

    void Statement(const std::shared_ptr<ParseRecv>& answer) {
        auto view = DzjdView::make(cg::Rect(0, 0, 700, 600));
        view->eGetData = hub;
        view->myDelegate = host;
        view->windindex = hub->g_TradeComm()->areceiver().SetWinobjs(view);
        window->addSubview(view);
        view->onviewWillAppear();
        loop.runUntilIdle();
        for (int32_t kind = 0; kind < 1300; ++kind) view->OnReceiveData(kind, answer);
        Settle();
        view->cleandata();
        view->removeFromSuperview();
    }

    // The answer as the connection hands it over: its 18-byte header, then the input's bytes.
    static HqResultData Exchanged(const std::string& bytes) {
        HqResultData data;
        data.resultStat = 1;
        data.resultData = std::make_shared<std::vector<uint8_t>>(18, 0);
        data.resultData->insert(data.resultData->end(), bytes.begin(), bytes.end());
        data.receiveLen = static_cast<int32_t>(data.resultData->size());
        return data;
    }

    // The sector panel's page: the rows as the quote link's list decoding makes them, handed to
    // the panel as its request's action is.
    void SectorPage(const std::string& bytes) {
        auto panel = DataBkComponent::make(cg::Rect(0, 0, 700, 35 + 40 * 12), hub);
        window->addSubview(panel);
        loop.runUntilIdle();
        auto rows = ns::Array::make();
        int16_t total = 0;
        EGetData::getMultiCurrStockDataAsn(*rows, total, Exchanged(bytes));
        auto answer = ns::Dictionary::make();
        answer->setObject(std::string("1"), "RESULTSTAT");
        answer->setObject(rows, "Grid_ALL");
        answer->setObject(std::to_string(total), "TOTALNUM");
        panel->ProcessZhbk(ns::Value(answer));
        Settle();
        panel->removeFromSuperview();
    }

    // The information panel's tree: the text answer as the quote link decodes it.
    void InfoTree(const std::string& bytes) {
        auto panel = DataInfoComponent::make(cg::Rect(0, 0, 700, 600), hub);
        window->addSubview(panel);
        loop.runUntilIdle();
        auto answer = ns::Dictionary::make();
        EGetData::getInfoTextDataAns(Exchanged(bytes), *answer);
        panel->dealTheInfoTitleData(ns::Value(answer));
        Settle();
        panel->removeFromSuperview();
    }
};

}  // namespace screen_answers_fuzz

#ifdef QOR_LIBFUZZER
// See fuzz_screens::LowerRareFeatureThreshold: a screen reaches tens of thousands of features.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    return fuzz_screens::LowerRareFeatureThreshold(argc, argv);
}
#endif

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 16)) return 0;
    using screen_answers_fuzz::Screens;
    static Screens* screens = fuzz_screens::Runner::Once<Screens>();
    if (size == 0) return 0;
    screens->Run(data[0], std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
    return 0;
}
