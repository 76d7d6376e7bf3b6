/*
 * Tests the client object that ties a session to a user, together with two lookups that depend on
 * market codes. The client tests run on the shared session fixture: a client is created by name,
 * its session is logged in, and jobs reach the engine double only after SetUserInfo has made the
 * user known. That same call sets the user's folder and makes the client the current one. Both
 * tests end by removing the client and dropping its last reference.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

#include "SessionFixture.h"
#include "SessionManager/Core/CMBClient.h"

using namespace qor::mobile;

namespace {

class MBClient : public core_test::SessionTest {};

}  // namespace

TEST(MarketShortCode, TableMatchesItsSourceLineAndOthersAreNone) {
    std::ifstream in(std::string(QOR_SOURCE_DIR) + "/tests/SessionManager/Core/data/market_codes.txt");
    std::string line;
    int rows = 0;
    std::map<int, std::string> listed;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        int market = 0;
        std::string code;
        words >> market >> code;
        // Skips the first character of the listed word and keeps the next two as the expected
        // code.
        listed[market] = code.substr(1, 2);
        ++rows;
    }
    EXPECT_EQ(rows, 47);
    // Runs past both ends of the list, so gaps and a negative market are checked for "NONE" as
    // well.
    for (int market = -1; market <= 80; ++market) {
        const auto it = listed.find(market);
        EXPECT_STREQ(GetMarketShortCode(market), it == listed.end() ? "NONE" : it->second.c_str()) << market;
    }
}

TEST(TradeTimeRow, PrefixMatchElseLastMarketRowElseDefault) {
    // Each row pairs a market list with a code prefix. For market 8, "300750" starts with "30" and
    // takes row 3; "999999" fits no prefix and falls to row 4, the last row for that market.
    // Market 21 is in no row, so row 0 serves.
    TradeTimeRow rows[5] = {{"", ""}, {"QQ", "60"}, {"SQ", ""}, {"QQ,SQ", "30"}, {"QQ", ""}};
    EXPECT_EQ(FindTradeTimeRow(rows, 5, 8, "300750"), &rows[3]);
    EXPECT_EQ(FindTradeTimeRow(rows, 5, 8, "999999"), &rows[4]);
    EXPECT_EQ(FindTradeTimeRow(rows, 5, 21, "300750"), &rows[0]);
}

TEST_F(MBClient, HoldsJobsOfALoggedInSessionUntilTheUserIsKnown) {
    IMBClient* client = core_->CreateMBClient(16, "Acct");
    auto* session = static_cast<CQORSession*>(client->GetSession());
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(core_->GetMBClient("Acct"), client);
    EXPECT_EQ(core_->FindMBClientBySession(session), client);
    session->Init(&notify_, 0, "1");
    LogIn(session);
    engine_.Take();

    qor::taapi::IJob* job = session->CreateJob("CTAJob_InetTQL", 5, nullptr);
    // Execute answers 0 even though the job is held, so the return value alone does not tell
    // whether it was sent.
    EXPECT_EQ(session->Execute(job), 0);
    EXPECT_TRUE(engine_.Take("CTAJob_InetTQL").empty());  // held back

    client->SetUserInfo("123", "u1", "b1", 7);
    EXPECT_EQ(std::string(client->GetUserPath()), std::string(core_->GetUserRootPath()) + "user_123/");
    EXPECT_TRUE(std::filesystem::is_directory(client->GetUserPath()));
    EXPECT_STREQ(core_->GetCurrentQorID(), "123");
    EXPECT_EQ(core_->GetCurrentMBClient(), client);
    EXPECT_EQ(core_->FindMBClientByUserID("u1"), client);
    EXPECT_EQ(session->Execute(job), 0);
    // Exactly one job arrives: the earlier held call is not sent in addition to this one.
    EXPECT_EQ(engine_.Take("CTAJob_InetTQL").size(), 1u);

    // A QorID that could leave the user root is encoded into one folder name.
    client->SetUserInfo("../x", "u1", "b1", 7);
    const std::string path = client->GetUserPath();
    EXPECT_EQ(path.find(".."), std::string::npos);
    // A result of 0 from rfind with position 0 means the path starts with the user root.
    EXPECT_EQ(path.rfind(core_->GetUserRootPath(), 0), 0u);
    job->Release();
    // Removal only drops the name. The object must still be alive here, because the next line
    // takes a reference on it.
    core_->RemoveMBClient("Acct");
    client->AddRef();
    client->Release();  // the last reference destroys the client and its session
    EXPECT_EQ(manager_->GetSession("Acct"), nullptr);
}

TEST_F(MBClient, MachineInformationOptionsNeedAClient) {
    char buffer[16] = "untouched";
    core_->GetOpt("MachineInfo", buffer, static_cast<int>(sizeof(buffer)), "Acct");
    EXPECT_STREQ(buffer, "untouched");
    IMBClient* client = core_->CreateMBClient(64, "Acct");
    EXPECT_EQ(client->AddCfgHook("/nowhere.json", nullptr), 1);
    // The name read back below comes from the type 4 and not from the text passed here.
    core_->SetOpt("SetNetworkStatus", 4, "ignored");
    int type = 0;
    char name[32] = {};
    core_->GetOpt("GetNetworkStatus", &type, name, static_cast<int>(sizeof(name)));
    EXPECT_EQ(type, 4);
    EXPECT_STREQ(name, "ChinaUnicom");
    core_->RemoveMBClient("Acct");
    client->AddRef();
    client->Release();
}
