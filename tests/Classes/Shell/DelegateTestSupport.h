#pragma once
// The application delegate under test: a bundle with a broker file of three quote sites on
// loopback, a scripted session bridge, recorded chain requests and virtual time.

#include <deque>
#include <map>

#include "Classes/Net/Hub/EGetData.h"
#include "Classes/Shell/MainScreen/MainViewController.h"
#include "Classes/Shell/OpeningViewController.h"
#include "SessionManager/SessionMgrBridge/SessionMgrBridge.h"
#include "Classes/Shell/ZezoForQORAppDelegate.h"
#include "ShellTestSupport.h"
#include "platform/foundation/RunLoop.h"
#include "platform/sys/ClockVirtual.h"
#include "platform/testkit/FakeReachability.h"

namespace shelltest {

inline std::string brokerFile(const std::string& fversion = "3", const std::string& assversion = "28") {
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<ProfileOfSystem><Classification>
  <ITEM QsId="88" Qsjc="VESK" Name="Vesk证券" FVersion=")" + fversion + R"(" AssVersion=")" + assversion + R"("
        TradeType="0" FindBestTrade="NO" FindBestQuote="YES">
    <HqParam AutoCheckFast="YES" AutoRefresh="YES" HqRefreshSpan="8" SortRefreshSpan="12" FontSize="16"/>
    <HqSites>
      <Site Name="甲站" Ip="127.0.0.1" Port="41001" Weight="0" HostType="0"/>
      <Site Name="乙站" Ip="127.0.0.1" Port="41002" Weight="1" HostType="0"/>
      <Site Name="丙站" Ip="127.0.0.1" Port="41003" Weight="2" HostType="0"/>
    </HqSites>
    <TradeSites>
      <Site Name="交易一" Ip="127.0.0.1" Port="41011" Weight="0" HostType="0"/>
      <Site Name="交易二" Ip="127.0.0.1" Port="41012" Weight="1" HostType="0"/>
    </TradeSites>
  </ITEM>
</Classification></ProfileOfSystem>
)";
}

// The core's side of the account-service login, scripted: each TPSerLogin takes the next answer
// (none left: the login stays pending) and delivers it on the main loop.
class ScriptedBridge : public SessionMgrBridge {
public:
    std::deque<ns::Value> answers;
    std::vector<double> loginTimes;
    std::vector<std::string> initVersions;
    std::vector<std::string> loginTexts, clusters;
    int internetIPAsks = 0;
    bool started = false;
    bool pending = false;

    bool Init(const std::string& shortVersion) override {
        initVersions.push_back(shortVersion);
        started = true;
        return true;
    }
    int TPSerLogin(const std::string& function, const std::string& ixText, SessionCallParamRef callback,
                   const std::string& clusterID) override {
        if (pending) return 0;
        loginTimes.push_back(sys::clock().monotonicSeconds());
        // The text as the core would send it: up to its terminating zero.
        loginTexts.push_back(function + "\n" + ixText.substr(0, ixText.find('\0')));
        clusters.push_back(clusterID);
        if (answers.empty()) {
            pending = true;
            return kAccountServiceSession;
        }
        ns::Value answer = answers.front();
        answers.pop_front();
        ns::RunLoop::main().post([this, callback, answer] {
            pending = false;
            callback->perform(answer);
        });
        return kAccountServiceSession;
    }
    std::string GetInternetIP(int) override {
        ++internetIPAsks;
        return "203.0.113.7";
    }
};

class DelegateFixture : public ShellFixture {
protected:
    void SetUp() override {
        ShellFixture::SetUp();
        net->setStatus("", 1);
    }
    void TearDown() override {
        delegate.reset();
        ShellFixture::TearDown();
    }

    // A new delegate wired to the fixture's window, bridge and request recorder.
    std::shared_ptr<ZezoForQORAppDelegate> makeDelegate() {
        auto d = std::make_shared<ZezoForQORAppDelegate>();
        d->setWindow(window);
        d->makeBridge = [this] { return bridge; };
        d->sendQuoteRequest = [this](const ZezoForQORAppDelegate::QuoteRequest& r, ns::Action answer) {
            requests.push_back(r);
            answers.push_back(std::move(answer));
        };
        d->onMainView = [this](bool flag) { mainViews.push_back(flag); };
        app().setDelegate(d);
        return d;
    }
    // The launch as applicationMain runs it, then everything due now.
    void launch() {
        delegate = makeDelegate();
        delegate->didFinishLaunching(app(), ns::Value());
        loop.runUntilIdle();
    }
    static ns::Value dict(std::initializer_list<std::pair<const char*, std::string>> entries) {
        auto d = ns::Dictionary::make();
        for (const auto& [k, v] : entries) d->setObject(v, k);
        return ns::Value(d);
    }
    std::vector<std::string> alertTexts() const {
        std::vector<std::string> out;
        for (const auto& a : ui::Application::shared().alerts()) out.push_back(std::to_string(a->tag()) + ":" + a->message());
        return out;
    }

    ns::test::FakeReachability::Scope net;
    std::shared_ptr<ScriptedBridge> bridge = std::make_shared<ScriptedBridge>();
    std::shared_ptr<ZezoForQORAppDelegate> delegate;
    std::vector<ZezoForQORAppDelegate::QuoteRequest> requests;
    std::vector<ns::Action> answers;
    std::vector<bool> mainViews;
};

}  // namespace shelltest
