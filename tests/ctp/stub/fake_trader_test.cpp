/*
 * Checks the fake trader that other tests rely on: what it records, how it scripts return values,
 * and when and on which thread it delivers callbacks. While a FakeTrader exists, the factory's
 * Create hands out objects tied to it; without one, Create gives null. Each test drives the
 * interface as a client would and then reads the fake's call log or the fields of RecordingSpi.
 * Results are read right after a delivering call returns, so the tests depend on the fake
 * finishing the callback first.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "ctp/stub/TraderApi.h"
#include "tests/peers/ctp/FakeTrader.h"

namespace {

using ctp::test::FakeTrader;

// Callbacks run on the fake's thread. The atomics can be read at any moment, but the plain fields
// only once the delivering call has returned.
struct RecordingSpi : CThostFtdcTraderSpi {
    std::atomic<int> connected{0}, disconnectReason{0}, answers{0}, reports{0};
    std::atomic<std::thread::id> callbackThread{};
    int lastRequest = 0;
    bool lastFlag = false;
    std::string instrument, errorText;

    void OnFrontConnected() override {
        callbackThread = std::this_thread::get_id();
        ++connected;
    }
    void OnFrontDisconnected(int32_t reason) override { disconnectReason = reason; }
    void OnRspQryOrder(const ctp::OrderRecord* r, const ctp::ErrorRecord* e, int32_t id,
                       bool last) override {
        // A null record or error clears the text, so a value from an earlier answer can't pass for
        // a new one.
        instrument = r ? r->InstrumentID : "";
        errorText = e ? e->ErrorMsg : "";
        lastRequest = id;
        lastFlag = last;
        ++answers;
    }
    // A trade with a record adds 1 and one without adds 100, so a single total shows how many of
    // each arrived.
    void OnRtnTrade(const ctp::TradeRecord* r) override { reports += r ? 1 : 100; }
};

TEST(TraderApi, ShippedFactoryAnswersNone) {
    // No FakeTrader exists in this test, so the factory has nothing to build on.
    EXPECT_EQ(CThostFtdcTraderApi::Create("/tmp/flow/"), nullptr);
    EXPECT_NE(std::strlen(CThostFtdcTraderApi::Version()), 0u);
}

TEST(FakeTrader, RecordsSetUpAndRequestsAndAnswersScriptedResults) {
    FakeTrader fake;
    // setResult gives a request a standing return value, while queueResults gives one value per
    // call in order. The three trade queries below therefore return -3, 5 and then the default 0.
    fake.setResult("ReqOrderInsert", -2);
    fake.queueResults("ReqQryTrade", {-3, 5});
    RecordingSpi spi;
    CThostFtdcTraderApi* api = CThostFtdcTraderApi::Create("home/acct1/");
    ASSERT_NE(api, nullptr);
    api->RegisterSpi(&spi);
    api->SubscribePublicTopic(0);
    api->SubscribePrivateTopic(1);
    api->RegisterFront("tcp://127.0.0.1:41205");
    api->Start();

    ctp::UserLoginRecord login{};
    std::strcpy(login.UserID, "u1");
    login.ClientIPPort = 8080;
    // These bytes have no terminator, so the length passed with them is what bounds the copy.
    const char info[] = {1, 2, 3};
    EXPECT_EQ(api->ReqUserLogin(&login, 1, 3, info), 0);
    ctp::OrderInsertRecord order{};
    std::strcpy(order.OrderRef, "           1");
    order.LimitPrice = 2.5;
    EXPECT_EQ(api->ReqOrderInsert(&order, 2), -2);
    EXPECT_STREQ(api->TradingDay(), "20260101");
    ctp::QryTradeRecord query{};
    EXPECT_EQ(api->ReqQryTrade(&query, 3), -3);
    EXPECT_EQ(api->ReqQryTrade(&query, 4), 5);
    EXPECT_EQ(api->ReqQryTrade(&query, 5), 0);
    api->Release();
    EXPECT_FALSE(fake.hasLiveObject());

    // Queries such as TradingDay are logged too, and failed requests like successful ones. The
    // positions here are the indexes used below: 6 is the log-in and 7 the order.
    EXPECT_EQ(fake.callNames(),
              (std::vector<std::string>{"Create", "RegisterSpi", "SubscribePublicTopic",
                                        "SubscribePrivateTopic", "RegisterFront", "Start",
                                        "ReqUserLogin", "ReqOrderInsert", "TradingDay",
                                        "ReqQryTrade", "ReqQryTrade", "ReqQryTrade", "Release"}));
    // The log belongs to the fake, so it can still be read after the interface was released.
    auto calls = fake.calls();
    EXPECT_EQ(calls[0].text, "home/acct1/");
    EXPECT_EQ(calls[2].mode, 0);
    EXPECT_EQ(calls[3].mode, 1);
    EXPECT_EQ(calls[4].text, "tcp://127.0.0.1:41205");
    EXPECT_EQ(calls[6].requestId, 1);
    EXPECT_EQ(calls[6].systemInfoLength, 3);
    EXPECT_EQ(calls[6].systemInfo, (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_STREQ(calls[6].as<ctp::UserLoginRecord>().UserID, "u1");
    EXPECT_EQ(calls[6].as<ctp::UserLoginRecord>().ClientIPPort, 8080);
    // Stops the test if the size is wrong, before the bytes are read as an order record.
    ASSERT_EQ(calls[7].record.size(), sizeof(ctp::OrderInsertRecord));
    EXPECT_EQ(calls[7].as<ctp::OrderInsertRecord>().LimitPrice, 2.5);
}

TEST(FakeTrader, CallbacksComeFromItsOwnThreadAndStopAtRelease) {
    FakeTrader fake;
    RecordingSpi spi;
    CThostFtdcTraderApi* api = CThostFtdcTraderApi::Create("f/");
    fake.frontConnected();  // no callback object yet: nothing is delivered
    EXPECT_EQ(spi.connected, 0);
    api->RegisterSpi(&spi);
    fake.frontConnected();
    // Still 1 and not 2: the report made before RegisterSpi was dropped, not held back for later.
    EXPECT_EQ(spi.connected, 1);
    EXPECT_NE(spi.callbackThread.load(), std::this_thread::get_id());

    ctp::OrderRecord row{};
    std::strcpy(row.InstrumentID, "IF2601");
    ctp::ErrorRecord err{};
    err.ErrorID = 3;
    std::strcpy(err.ErrorMsg, "bad");
    fake.answer(&CThostFtdcTraderSpi::OnRspQryOrder, std::optional(row), std::optional(err), 7, false);
    EXPECT_EQ(spi.instrument, "IF2601");
    EXPECT_EQ(spi.errorText, "bad");
    EXPECT_EQ(spi.lastRequest, 7);
    EXPECT_FALSE(spi.lastFlag);
    // The record type is named explicitly because it can't be deduced from nullopt.
    fake.answer<ctp::OrderRecord>(&CThostFtdcTraderSpi::OnRspQryOrder, std::nullopt, std::nullopt, 8, true);
    EXPECT_EQ(spi.instrument, "");
    EXPECT_TRUE(spi.lastFlag);
    fake.report<ctp::TradeRecord>(&CThostFtdcTraderSpi::OnRtnTrade, std::nullopt);
    fake.report(&CThostFtdcTraderSpi::OnRtnTrade, std::optional(ctp::TradeRecord{}));
    // 100 for the trade without a record plus 1 for the one with it.
    EXPECT_EQ(spi.reports, 101);

    api->Release();
    // A delivered callback would have stored 4097; the reason staying 0 shows that a released
    // object gets none.
    fake.frontDisconnected(4097);
    EXPECT_EQ(spi.disconnectReason, 0);
}

TEST(FakeTrader, AnswerCanArriveWhileTheRequestCallIsRunning) {
    FakeTrader fake;
    RecordingSpi spi;
    CThostFtdcTraderApi* api = CThostFtdcTraderApi::Create("f/");
    api->RegisterSpi(&spi);
    // The handler runs inside the request call and answers from there, so a client must be ready
    // for an answer before it knows the request's return value.
    fake.onRequest("ReqQryOrder", [](FakeTrader& f, const ctp::test::TraderCall& call) {
        f.answer<ctp::OrderRecord>(&CThostFtdcTraderSpi::OnRspQryOrder, std::nullopt, std::nullopt,
                                   call.requestId, true);
    });
    ctp::QryOrderRecord query{};
    EXPECT_EQ(api->ReqQryOrder(&query, 12), 0);
    EXPECT_EQ(spi.answers, 1);  // delivered before the request returned
    EXPECT_EQ(spi.lastRequest, 12);
    api->Release();
}

TEST(FakeTrader, FailedCreationIsRecorded) {
    FakeTrader fake;
    fake.failCreation(true);
    EXPECT_EQ(CThostFtdcTraderApi::Create("f/"), nullptr);
    // The attempt is logged although it gave no object, and there is no Release to follow it.
    EXPECT_EQ(fake.callNames(), std::vector<std::string>{"Create"});
}

}  // namespace
