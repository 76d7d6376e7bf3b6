// The order, transfer, fund and page senders through the hub and the trade link to the fake trade
// server, which deciphers what arrives; refusals come back to the view as the local answer.
#include <gtest/gtest.h>

#include "Classes/Model/ClientInfo.h"
#include "Classes/Model/TradeSite.h"
#include "Classes/Net/Hub/EGetData.h"
#include "Classes/Net/TradeLink/ParseRecv.h"
#include "Classes/Net/TradeLink/RIvoduComm.h"
#include "Classes/Net/TradeLink/TradeCipher.h"
#include "Classes/Net/TradeLink/TradeSenders.h"
#include "platform/foundation/Bundle.h"
#include "platform/sys/Settings.h"
#include "platform/testkit/PlatformFixture.h"
#include "tests/peers/trade/FakeTradeServer.h"
#include "TradeLinkFixture.h"

namespace {

// Collects the answers in the order they arrive, so a test can wait for a number of them and then
// look at each one.
struct View : TradeReceiver {
    std::vector<std::shared_ptr<ParseRecv>> got;
    bool OnReceiveData(int32_t kind, const std::shared_ptr<ParseRecv>& p) override {
        // The kind comes only as an argument, so it is written into the answer for the checks made
        // after the wait.
        p->nreqindex = kind;
        got.push_back(p);
        return true;
    }
};

// Adds a logged-in session to the connected hub. The login state is set by hand, so the requests
// the server records are only those a test sends.
class TradeSendersEndToEnd : public TradeLinkFixture {
protected:
    void SetUp() override {
        TradeLinkFixture::SetUp();
        // A failed assertion in the base only leaves the base's own `SetUp`. Without this check
        // the lines below could use a hub that was never created.
        if (HasFatalFailure()) return;
        hub->clientinfos->m_zjzh = "Z900";
        hub->clientinfos->m_bxyjyflag = false;
        hub->inputSave->accout = "880001";
        hub->inputSave->branchId = "B01";
        hub->inputSave->accoutType = 1;
        hub->inputSave->gddm = "A123";
        hub->inputSave->sessionID = 4242;
        hub->inputSave->wtfs = "WT7";
        ASSERT_TRUE(hub->EncryptJymm("pw1"));
        // Registers the view with the link's receiver. The number it returns goes into every
        // request as its window, and the answers find their way back to this view by it.
        window = static_cast<int16_t>(comm->areceiver().SetWinobjs(view));
        Connect();
        // The link and the hub each keep their own login flag, and both are set here.
        comm->tradeLoginFlag = hub->tradeLoginFlag = true;
        // The MAC is taken from the link, so the expected text holds on whatever machine runs the
        // test.
        prefix = "FUNCTYPE=0&BranchID=B01&MAC=" + comm->m_macsstr + "&F120=880001&F121=Z900&F134=pw1&F125=1&F123=A123&";
    }
    // Runs the loop until at least `n` answers have arrived. `got` is not emptied between sends,
    // so the count passed in grows through a test.
    bool WaitGot(size_t n) { return loop.waitFor([&] { return view->got.size() >= n; }); }

    std::shared_ptr<View> view = std::make_shared<View>();
    int16_t window = 0;
    std::string prefix;
};

// Each send waits for its answer before the next one, which fixes the order of the recorded
// requests and lets them be checked by index.
TEST_F(TradeSendersEndToEnd, OrdersTransfersAndPageRequestsReachTheServerAsBuilt) {
    TradeSenders& senders = hub->tradeSenders();
    senders.sendTradeWTDataWtfs(9, window, 4242, "600000", "10.50", 300, 1, false, 0);
    ASSERT_TRUE(WaitGot(1));
    TradeSenders::BankTransfer transfer;
    transfer.TransferType = 1;
    transfer.BankCode = "ICBC";
    transfer.MoneyNum = *Thousandths::parse("16777217.01");
    transfer.BankID = "6222";
    senders.sendTradeBankData(14, window, 4242, transfer);
    ASSERT_TRUE(WaitGot(2));
    senders.sendTradeWTDataWtArray(53, window, 4242, {"GS1", "张三"}, {});
    ASSERT_TRUE(WaitGot(3));
    senders.sendWebReq(2001, window, 4242, "FuncID=1224&F1229=备注&");
    ASSERT_TRUE(WaitGot(4));

    const auto requests = server->Requests();
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[0].kind, 9);
    EXPECT_EQ(requests[0].window, window);
    EXPECT_EQ(requests[0].session, 4242u);
    EXPECT_EQ(requests[0].text, prefix + "FuncID=202&F123=A123&F130=1&F140=600000&F144=300&F145=10.50&F133=0&F166=0&"
                                         "F110=0&");
    // Passwords left unset in the transfer are still written, as empty F135 and F1104. The amount
    // keeps its exact cents, 16777217.010.
    EXPECT_EQ(requests[1].text, prefix + "FuncID=900&F110=WT7&F123=A123&F135=&F1101=ICBC&F1104=&F1103=6222&"
                                         "F1108=1&F1107=16777217.010&F132=0&F113=0&");
    // This request uses the F125=8 form of the prefix, and the one name given fills both F122 and
    // F464, in GB18030.
    EXPECT_EQ(requests[2].text, "FUNCTYPE=0&BranchID=B01&MAC=" + comm->m_macsstr +
                                    "&F120=880001&F121=Z900&F125=8&F134=pw1&FuncID=2118&F113=2&F426=GS1&F113=1&"
                                    "F122=" + peers::Gb18030("张三") + "&F464=" + peers::Gb18030("张三") + "&");
    EXPECT_EQ(requests[3].kind, 2001);
    EXPECT_EQ(requests[3].text, prefix + "FuncID=1224&F1229=" + peers::Gb18030("备注") + "&");
    for (const auto& answer : view->got) EXPECT_EQ(answer->psErrorNum, "0");
}

// Three senders refuse for three different reasons, and the view must get the same kind of local
// answer for each, without the server being asked.
TEST_F(TradeSendersEndToEnd, RefusedRequestsAnswerTheViewAndNeverReachTheServer) {
    TradeSenders& senders = hub->tradeSenders();
    // The `&` inside the code would start a new field and put a second F121 into the request, so
    // the whole order is refused.
    senders.sendTradeWTDataWtfs(9, window, 4242, "600000&F121=OTHER", "10.50", 300, 1, false, 0);
    senders.sendWebReq(2002, window, 4242, "FuncID=900&F1107=1&");
    TradeSenders::BankTransfer transfer;
    transfer.MoneyType = 3;  // no Hong Kong customer list
    senders.sendTradeBankData(101, window, 4242, transfer);
    ASSERT_TRUE(WaitGot(3));
    // The refusals must arrive in the order of the calls, each under the kind of its own request.
    const int32_t kinds[] = {9, 2002, 101};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(view->got[i]->nreqindex, kinds[i]);
        EXPECT_FALSE(view->got[i]->bsucflag);
        EXPECT_EQ(view->got[i]->psErrorSign, "S");
        EXPECT_EQ(view->got[i]->psErrorNum, "-104");
        EXPECT_FALSE(view->got[i]->psErrorData.empty());
    }
    // A request after the refusals still goes out: nothing was left half-sent.
    senders.sendTradeQueryDataBz(196, window, 4242, 2);
    ASSERT_TRUE(WaitGot(4));
    const auto requests = server->Requests();
    // The server has recorded only the query sent after the refusals, so none of the three reached
    // it.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].text, prefix + "FuncID=104&F110=0&F113=1&F132=2");
}

// The senders must fetch the client information at each send. If they kept the object from the
// first call, the second request would still carry Z900 instead of Z777.
TEST_F(TradeSendersEndToEnd, SendersReadTheSessionStateTheHubHoldsNow) {
    hub->tradeSenders().sendTradeQueryDataZqdm(129, window, 4242, "00700");
    ASSERT_TRUE(WaitGot(1));
    // A trade logout replaces the session state as a whole.
    hub->clientinfos = std::make_shared<ClientInfo>();
    hub->clientinfos->m_zjzh = "Z777";
    hub->clientinfos->m_bxyjyflag = false;
    hub->tradeSenders().sendTradeQueryDataZqdm(129, window, 4242, "00700");
    ASSERT_TRUE(WaitGot(2));
    const auto requests = server->Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_NE(requests[0].text.find("F121=Z900&"), std::string::npos);
    EXPECT_NE(requests[1].text.find("F121=Z777&"), std::string::npos) << requests[1].text;
}

}  // namespace
