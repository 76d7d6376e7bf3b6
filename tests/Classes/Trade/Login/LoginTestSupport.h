#pragma once
// The login form on the screen fixture: a broker configuration built in the test, trade sites whose
// connects the test decides, a host that records doAfterLogin, and a picker service that records
// what it was asked.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Classes/Model/ClientInfo.h"
#include "Classes/Net/TradeLink/ParseRecv.h"
#include "Classes/Trade/Login/ETLoginView.h"
#include "platform/testkit/UiHarness.h"
#include "tests/Classes/Trade/TradeKit.h"
#include "tests/support/ScreenFixture.h"

namespace logintest {

struct RecordingHost : ns::Object, LoginHostDelegate, RiskAssessmentDelegate, TradePopDelegate {
    std::vector<std::string> calls;
    void doAfterLogin(bool ok) override { calls.push_back(ok ? "doAfterLogin:YES" : "doAfterLogin:NO"); }
    void ShowGpFxcp() override { calls.push_back("ShowGpFxcp"); }
    void cancelBtnClick() override { calls.push_back("cancelBtnClick"); }
    void doneBtnClick() override {}
    void loginSuccess() override {}
    void loginGotoTrade() override {}
    void loginGotoTrade2() override {}
    void loginXgmm() override {}
    void logintsxx() override {}
    int32_t GetScreenType() override { return 0; }
};

// The shell's picker service of the trade-screen kit.
using RecordingPickers = tradekit::PickerRecorder;

inline std::shared_ptr<TradeSite> site(const std::string& name, int port, int hosttype = 1) {
    auto s = std::make_shared<TradeSite>();
    s->sname = name;
    s->ip = "127.0.0.1";
    s->nport = port;
    s->hosttype = hosttype;
    return s;
}

inline std::shared_ptr<LoginMode> mode(int16_t zhlx, const std::string& desc) {
    auto m = std::make_shared<LoginMode>();
    m->zhlx = zhlx;
    m->zhdesc = desc;
    return m;
}

inline std::shared_ptr<SecureMode> secure(int32_t ntype, const std::string& name) {
    auto m = std::make_shared<SecureMode>();
    m->ntype = ntype;
    m->sname = name;
    return m;
}

inline std::shared_ptr<Yybs> branch(const std::string& id, const std::string& name, int32_t hosttype = 1) {
    auto b = std::make_shared<Yybs>();
    b->yybid = id;
    b->yybname = name;
    b->hosttype = hosttype;
    return b;
}

// The login form as the trade pop-up makes it: on the hub, its key exchange ready, registered for
// its answers, reporting to `host` and asking `pickers` for its lists.
inline std::shared_ptr<ETLoginView> makeForm(const std::shared_ptr<EGetData>& hub, const std::shared_ptr<RecordingHost>& host,
                                             const std::shared_ptr<RecordingPickers>& pickers) {
    auto form = ETLoginView::initWithFram(cg::Rect(0, 0, 384, 418), 0, ui::TableView::Style::Grouped);
    form->setEGetData(hub);
    form->initT2ee();
    form->registerForAnswers();
    form->bpopupflag = true;
    form->m_pparentcontroller = host;
    form->myDelegate = host;
    form->mypopDelegate = host;
    form->myActionDelegate = pickers;
    return form;
}

class LoginFixture : public screentest::ScreenFixture {
protected:
    void SetUp() override {
        ScreenFixture::SetUp();
        config = std::make_shared<JyConfig>();
        config->qsname = "Vesk证券";
        config->qsid = 1;
        config->loginmode = std::make_shared<std::vector<std::shared_ptr<LoginMode>>>(
            std::vector{mode(8, "资金账号"), mode(9, "客户号")});
        config->secure = std::make_shared<std::vector<std::shared_ptr<SecureMode>>>(std::vector{secure(0, "验证码")});
        hub->clientinfos->caches->initloginInfo("vesk");  // the broker's cache folder, as the start-up sets it
        hub->clientinfos->qsconfigs = std::make_shared<QsConfig>(QsConfig::Empty{});
        hub->clientinfos->qsconfigs->jyconfigs.push_back(config);
        sites({site("站点一", 27111), site("站点二", 27112)});
        hub->clientinfos->tradeccf->m_btzcsdxglflag = true;
        hub->clientinfos->tradeccf->m_blandcxgpcp = false;
    }
    void TearDown() override {
        form.reset();
        ScreenFixture::TearDown();
    }

    void sites(std::vector<std::shared_ptr<TradeSite>> list, int32_t last = 0) {
        auto& info = hub->clientinfos->localjysites;
        info->tradesites = std::make_shared<std::vector<std::shared_ptr<TradeSite>>>(std::move(list));
        info->nlastindex = last;
        info->bfindbest = false;
    }

    // Builds the form as the host does and shows it.
    void open(bool buttons = true) {
        form = makeForm(hub, host, pickers);
        form->m_bButtonshowflag = buttons;
        form->connectLink = [this](bool alert, bool last) {
            connects.push_back(hub->clientinfos->localjysites->nlastindex);
            (void)alert;
            (void)last;
            return connectResult;
        };
        form->InitLoginset();
        form->reloadData1();
        window->addSubview(form);
        form->reloadData();
        loop.runUntilIdle();
    }

    // Types into the form the way a person does.
    void fill(const std::string& account, const std::string& password, std::optional<std::string> code = {}) {
        if (!account.empty()) {
            ASSERT_TRUE(ui::test::type(*form->userText, account));
        }
        // A password field takes nothing itself (the text goes into a secret), so type() says NO.
        if (!password.empty()) ui::test::type(*form->passwordText, password);
        const std::string typed = code.value_or(form->m_yzmview->GetYzmstr());
        if (!form->yzmText->isHidden() && !typed.empty()) {
            ASSERT_TRUE(ui::test::type(*form->yzmText, typed));
        }
    }
    void tapOk() {
        ui::test::tap(*ui::test::findOne(*form, ui::test::Query::byTag(ETLoginView::kOkTag)));
        loop.runUntilIdle();
    }

    // The login answer the sandbox gives an A-share account.
    static std::shared_ptr<ParseRecv> loginAnswer(bool futures = false) {
        auto a = screentest::TradeLinkDouble::table({120, 122, 500}, {{"88000001", "沙盒客户", futures ? "1" : "0"}});
        a->sessionID = 0x5566;
        return a;
    }

    std::shared_ptr<JyConfig> config;
    std::shared_ptr<ETLoginView> form;
    std::shared_ptr<RecordingHost> host = std::make_shared<RecordingHost>();
    std::shared_ptr<RecordingPickers> pickers = std::make_shared<RecordingPickers>();
    std::vector<int32_t> connects;  // the site index of each connect
    int connectResult = 1;
};

}  // namespace logintest
