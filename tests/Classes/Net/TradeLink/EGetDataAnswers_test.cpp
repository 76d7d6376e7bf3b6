// The hub's answer methods: the answers reach the session state, login input and trade link the
// hub holds; the raw-answer lists without a kept answer.
#include <gtest/gtest.h>

#include "Classes/Model/BankInfo.h"
#include "Classes/Model/ClientInfo.h"
#include "Classes/Net/Hub/EGetData.h"
#include "Classes/Net/TradeLink/ParseRecv.h"
#include "Classes/Net/TradeLink/RIvoduComm.h"
#include "platform/foundation/Bundle.h"
#include "platform/testkit/PlatformFixture.h"
#include "tests/Classes/Net/TradeLink/TradeAnswersTestSupport.h"

namespace {

// Calls the hub's answer readers directly, with no server and no view. Each test gets a fresh hub
// tied to its own link and an empty client record, hands it a parsed table or nothing, and checks
// what the hub, its login input and the link hold afterwards.
class EGetDataAnswersTest : public ns::test::PlatformFixture {
protected:
    void SetUp() override {
        PlatformFixture::SetUp();
        ns::Bundle::main().setResourcePath(std::string(QOR_SOURCE_DIR) + "/resources");
        comm = RIvoduComm::make();
        hub = EGetData::initWithComm(nullptr, comm);
        hub->clientinfos = std::make_shared<ClientInfo>();
    }
    void TearDown() override {
        // Hub and link are released while the resource path and the platform fixture they were
        // built under still stand.
        hub.reset();
        comm.reset();
        ns::Bundle::main().setResourcePath("");
        PlatformFixture::TearDown();
    }
    std::shared_ptr<RIvoduComm> comm;
    std::shared_ptr<EGetData> hub;
};

TEST_F(EGetDataAnswersTest, AnswersReachTheHubsStateAndLink) {
    hub->SetSessionID(909);
    EXPECT_EQ(hub->inputSave->sessionID, 909u);
    EXPECT_EQ(comm->sessionID, 909u);

    // Two rows go in and one is expected to stay: the row with "0" in field 246. The row with "98"
    // there leaves no entry. Field 1130 is read back as khzh, hence "K1".
    const auto customers = answers::Table({1101, 1102, 1103, 246, 122, 1130},
                                          {{"B1", "银行一", "6222", "0", "陈一", "K1"},
                                           {"B2", "银行二", "6223", "98", "陈二", "K2"}});
    ASSERT_TRUE(hub->getGGKHXXInfo(customers.get()));
    ASSERT_EQ(hub->clientinfos->khxxs->size(), 1u);
    EXPECT_EQ(*(*hub->clientinfos->khxxs)[0]->khzh, "K1");
    hub->cleanGGHKXXInfo();
    EXPECT_TRUE(hub->clientinfos->khxxs->empty());

    EXPECT_FALSE(hub->getLXCXInfo(nullptr));
    EXPECT_TRUE(hub->lxfsArray.empty());
    EXPECT_EQ(hub->GetStartIndex(), 1);
    EXPECT_EQ(EGetData::GetKmsl(nullptr, "600000", "", "", ""), "0");
}

TEST_F(EGetDataAnswersTest, RawAnswerListsWithoutAKeptAnswerLeaveTheListAlone) {
    using Reader = bool (EGetData::*)(std::vector<GridItems>&);
    const Reader readers[] = {&EGetData::getCDCXInfo,   &EGetData::getGFCXInfoHK, &EGetData::getDRWTInfoHK,
                              &EGetData::getWTCXInfoHK, &EGetData::getCJCXInfoHK, &EGetData::getGFBDInfoHK,
                              &EGetData::getZJLSInfoHK, &EGetData::getIPOLBInfoHK, &EGetData::getIPOPHInfoHK};
    for (Reader reader : readers) {
        // The list starts with one element, so a reader that clears it or appends to it before
        // failing would change the size and be caught.
        std::vector<GridItems> list(1);
        EXPECT_FALSE(((*hub).*reader)(list));
        EXPECT_EQ(list.size(), 1u);
    }
}

}  // namespace
