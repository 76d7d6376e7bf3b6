// The watch list's cloud copy through the real trade link to the sandbox's broker copy: an upload
// is stamped and kept, asked about, and handed back as it was sent.
#include <gtest/gtest.h>

#include "Classes/Net/TradeLink/ParseRecv.h"
#include "Classes/Net/TradeLink/TradeSenders.h"
#include "Classes/Quote/Lists/DataVADComponent.h"
#include "tests/Classes/Net/TradeLink/TradeLinkFixture.h"
#include "tests/peers/trade/WatchListCloud.h"

namespace {

// Keeps each answer with its kind, in order of arrival; send() watches the size of `got` to notice
// a new one.
struct Answers : TradeReceiver {
    std::vector<std::pair<int32_t, std::shared_ptr<ParseRecv>>> got;
    bool OnReceiveData(int32_t kind, const std::shared_ptr<ParseRecv>& p) override {
        got.emplace_back(kind, p);
        return true;
    }
};

class WatchListCloudTest : public TradeLinkFixture {
protected:
    void SetUp() override {
        TradeLinkFixture::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so it has to be
        // checked before the link is used.
        if (HasFatalFailure()) return;
        // A fixed time makes the upload's stamp comparable below.
        cloud->clock = [] { return std::string("2026-12-13 08:00:00"); };
        // The handler holds its own reference to the cloud. Requests the cloud does not answer get
        // an empty "ok" table.
        server->SetHandler([c = cloud](const peers::TradeRequest& r) {
            if (auto a = c->Answer(r)) return *a;
            return peers::TradeAnswer{.text = peers::TradeTable("ok", {}, {})};
        });
        // The number under which `answers` is registered; send() passes it along so the reply
        // finds its way back.
        window = static_cast<int16_t>(comm->areceiver().SetWinobjs(answers));
        Connect();
        // As after a login: the link sends only for a logged-in account.
        comm->tradeLoginFlag = true;
        hub->tradeLoginFlag = true;
    }
    // Sends one request and runs the loop until another answer is recorded. Gives null on a
    // timeout, so callers check before reading fields.
    std::shared_ptr<ParseRecv> send(int16_t kind, int32_t rawlen = 0, const std::string& payload = "") {
        const size_t before = answers->got.size();
        hub->tradeSenders().sendTradeVadData(kind, window, hub->inputSave->sessionID, "自选股", "1", rawlen,
                                             kind == 8400 || kind == 8401 ? "" : "第一组,", payload);
        if (!loop.waitFor([&] { return answers->got.size() > before; })) return nullptr;
        return answers->got.back().second;
    }

    std::shared_ptr<peers::WatchListCloud> cloud = std::make_shared<peers::WatchListCloud>();
    std::shared_ptr<Answers> answers = std::make_shared<Answers>();
    int16_t window = 0;
};

TEST_F(WatchListCloudTest, UploadIsStampedAndComesBackAsSent) {
    auto before = send(8401);
    ASSERT_TRUE(before);
    EXPECT_TRUE(before->bsucflag) << before->psErrorNum << " " << before->psErrorData;
    EXPECT_EQ(before->getFieldData(0, 1219), "");   // nothing uploaded yet
    auto empty = send(8403);
    ASSERT_TRUE(empty);
    EXPECT_EQ(DataVADComponent::unpackPayload(empty->getFieldData(0, 1227), model::intValue(empty->getFieldData(0, 113))),
              "");

    const std::string text = "1999999\r\n31#00700";
    const auto packed = DataVADComponent::packPayload(text);
    ASSERT_TRUE(packed);
    // The length sent is that of the text before packing, here 17, not the size of the packed
    // payload.
    auto upload = send(8402, static_cast<int32_t>(text.size()), *packed);
    ASSERT_TRUE(upload);
    EXPECT_TRUE(upload->bsucflag);
    // The broker's side keeps the payload in its packed form; unpacking is left to the client.
    EXPECT_EQ(cloud->Payload(), *packed);

    auto when = send(8400);
    ASSERT_TRUE(when);
    EXPECT_EQ(when->getFieldData(0, 1219), "2026-12-13 08:00:00");
    auto back = send(8403);
    ASSERT_TRUE(back);
    // The "1" that send() passed comes back in field 113, and unpackPayload takes it as its second
    // argument.
    EXPECT_EQ(back->getFieldData(0, 113), "1");
    EXPECT_EQ(DataVADComponent::unpackPayload(back->getFieldData(0, 1227), 1), text);
}

}  // namespace
