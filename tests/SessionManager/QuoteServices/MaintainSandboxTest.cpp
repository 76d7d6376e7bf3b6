// A maintained stock through the real bridge, core and engine against the sandbox's quote core:
// its first answers are kept, the quote core pushes after the subscription, the pushes merge into
// the kept quote, ticks and minutes and reach the screens as notices, and a repeated request is
// answered from the kept data without reaching the server.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "SessionManager/Core/CDataServiceBase.h"
#include "SessionManager/QuoteServices/QuoteBytes.h"
#include "SessionManager/SessionMgrBridge/SessionMgrBridge.h"
#include "platform/foundation/Data.h"
#include "taapi/TAPrintLog.h"
#include "tests/SessionManager/QuoteServices/RecordBuilders.h"
#include "tests/SessionManager/SessionMgrBridge/BridgeSandboxFixture.h"
#include "tests/peers/quote/CoreQuoteFiles.h"
#include "tests/peers/quote/CoreQuoteMarket.h"
#include "tests/peers/sandbox/SandboxBroker.h"

namespace {

namespace fs = std::filesystem;
using namespace qor::mobile::hqbytes;

using bridge_sandbox::ReadFile;

class Screen : public ns::Object, public HQCacheNotifyProtocol {
public:
    void OnAnswer(const ns::Value& answer, const ns::Value&) { answers.push_back(answer.dictionary()); }
    void OnConnected(const ns::Value&, const ns::Value&) { ++connected; }
    bool OnTickUpdate(const ns::Value&, int, const ns::Value&) override { return ++ticks, true; }
    bool OnZSTUpdate(const ns::Value&, int, const ns::Value&) override { return ++minutes, true; }
    bool OnHQInfoUpdate(const ns::Value& code, int setcode, const ns::Value&) override {
        quotes.push_back(code.stringValue() + "," + std::to_string(setcode));
        return true;
    }
    std::vector<ns::DictRef> answers;
    std::vector<std::string> quotes;
    int connected = 0, ticks = 0, minutes = 0;
};

class MaintainOnSandbox : public bridge_sandbox::BridgeSandboxFixture {
protected:
    void PrepareHome() override {
        // The push mode.
        std::string config = ReadFile(home / "syscfg.json");
        const size_t at = config.find("\"HQMaintainMode\": 0");
        ASSERT_NE(at, std::string::npos);
        config.replace(at, 19, "\"HQMaintainMode\": 2");
        std::ofstream(home / "syscfg.json", std::ios::binary | std::ios::trunc) << config;
    }
    void SetUp() override {
        BridgeSandboxFixture::SetUp();
        if (HasFatalFailure()) return;
        bridge->RegHQCacheNotify(HQCacheNotifyParam(screen, ns::Value(), 0));
    }
    // A quote request through the bridge; its answer's bytes.
    std::string Ask(int reqNo, const quote_test::Bytes& request) {
        const size_t before = screen->answers.size();
        EXPECT_EQ(bridge->CallRedirectJob(reqNo, 0, 0, request.str(), 0,
                                          SessionCallParam::make(screen, "OnAnswer:Option:", &Screen::OnAnswer)),
                  1);
        EXPECT_TRUE(loop.waitFor([&] { return screen->answers.size() > before; }, 20)) << reqNo;
        if (screen->answers.size() <= before) return {};
        const ns::DictRef answer = screen->answers.back();
        EXPECT_EQ(answer->objectForKey("ERR_CODE").intValue(), 0) << reqNo;
        const ns::Value data = answer->objectForKey("KEY_DATA");
        return data.isData() ? data.data()->toString() : std::string();
    }
    size_t ServerRequests(int reqNo) {
        size_t n = 0;
        for (const auto& r : broker.coreQuote().Requests())
            n += (r.packet.cmd == 9908 || r.packet.cmd == 9918) && r.packet.option.size() >= 2 &&
                 U16(reinterpret_cast<const uint8_t*>(r.packet.option.data())) == reqNo;
        return n;
    }

    std::shared_ptr<Screen> screen = std::make_shared<Screen>();
};

TEST_F(MaintainOnSandbox, AMaintainedStockStaysLiveFromTheQuoteCorePushes) {
    ASSERT_TRUE(bridge->ConnectSession(0, SessionCallParam::make(screen, "OnConnected:Option:", &Screen::OnConnected)));
    ASSERT_TRUE(loop.waitFor([&] { return screen->connected > 0; }, 20));
    bridge->HQDataMaintainSubscribeStock("600000", 1, 0);
    const std::string quote = Ask(4650, quote_test::HQInfoRequest("600000", 1));
    ASSERT_GE(quote.size(), 216u);
    Ask(4653, quote_test::ZSTRequest("600000", 1));
    Ask(4655, quote_test::TickRequest("600000", 1, 30));
    Ask(4654, quote_test::FXTRequest("600000", 1));

    // With its ticks kept the stock subscribes; the quote core then pushes it every second.
    ASSERT_TRUE(loop.waitFor([&] { return !broker.coreQuoteDesk().Subscribed().empty(); }, 20));
    EXPECT_EQ(broker.coreQuoteDesk().Subscribed(), (std::vector<std::string>{"600000,1"}));
    ASSERT_TRUE(loop.waitFor([&] { return screen->ticks >= 2 && !screen->quotes.empty(); }, 20));
    EXPECT_EQ(screen->quotes.back(), "600000,1");
    EXPECT_GT(screen->minutes, 0);

    // Pushes stop; the next quote request is answered from the kept quote, which holds the last
    // pushed price, and the server hears no second request.
    broker.coreQuoteDesk().StopPushing();
    // A push already on its way is merged and delivered.
    const auto stopped = std::chrono::steady_clock::now();
    loop.waitFor([&] { return std::chrono::steady_clock::now() - stopped > std::chrono::milliseconds(500); });
    const int step = broker.coreQuoteDesk().StepOf("600000", 1);
    const int ticksSeen = screen->ticks;
    const size_t asked = ServerRequests(4650);
    const std::string kept = Ask(4650, quote_test::HQInfoRequest("600000", 1));
    EXPECT_EQ(ServerRequests(4650), asked);
    ASSERT_EQ(kept.size(), quote.size());
    const auto security = qor::peers::CoreQuoteMarket::security(1, "600000");
    const std::string pushed = qor::peers::CoreQuoteMarket::pushRecord(security, step, 5);
    EXPECT_EQ(F32(reinterpret_cast<const uint8_t*>(kept.data()) + 96 + 28),
              F32(reinterpret_cast<const uint8_t*>(pushed.data()) + 59));
    EXPECT_EQ(U32(reinterpret_cast<const uint8_t*>(kept.data()) + 96 + 36),
              U32(reinterpret_cast<const uint8_t*>(pushed.data()) + 67));
    // The kept ticks grew by the pushes.
    const size_t ticksAsked = ServerRequests(4655);
    const std::string ticks = Ask(4655, quote_test::TickRequest("600000", 1, 99));
    EXPECT_EQ(ServerRequests(4655), ticksAsked);
    ASSERT_GE(ticks.size(), 39u);
    EXPECT_EQ(U16(reinterpret_cast<const uint8_t*>(ticks.data()) + 29), 30 + ticksSeen);
}

// The exchange rates refresh when the quote session logs in and are kept in "datacache.json"; a
// quote file comes from the quote core in pieces and lands in the cache folder.
TEST_F(MaintainOnSandbox, RatesAndQuoteFilesComeFromTheQuoteCore) {
    EXPECT_EQ(bridge->GetHK2RMBRate(), "0.9103");
    ASSERT_TRUE(bridge->ConnectSession(0, SessionCallParam::make(screen, "OnConnected:Option:", &Screen::OnConnected)));
    ASSERT_TRUE(loop.waitFor([&] { return bridge->GetHK2RMBRate() == "0.9105"; }, 20)) << bridge->GetHK2RMBRate();
    qor::mobile::IAppCore* core = mgr.Core();
    const fs::path tmp = core->GetTmpPath();
    EXPECT_TRUE(loop.waitFor([&] { return ReadFile(tmp / "datacache.json").find("\"HK2RMB\": 0.9105") != std::string::npos; }, 5))
        << ReadFile(tmp / "datacache.json");

    qor::mobile::IMBClient* client = core->GetMBClient("HQSession");
    ASSERT_NE(client, nullptr);
    qor::mobile::IDataService* files = core->GetDataService(client, "HQFileSvc");
    ASSERT_NE(files, nullptr);
    files->SetValue("DownFile", "hqcfg/markettable.txt", 0, int64_t(11));
    ASSERT_EQ(dynamic_cast<qor::mobile::CDataServiceBase*>(files)->Run(11, "", 0), 0);
    const std::string* table = qor::peers::CoreQuoteFiles::file("hqcfg/markettable.txt");
    ASSERT_TRUE(loop.waitFor([&] { return ReadFile(tmp / "HQFileCache/hqcfg/markettable.txt") == *table; }, 20));
    EXPECT_EQ(ServerRequests(4629), 1u);
    EXPECT_EQ(ServerRequests(4631), 3u);
}

}  // namespace
