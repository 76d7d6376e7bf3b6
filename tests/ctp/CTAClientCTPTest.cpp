// The "CT_CTP" client's connection, options and call path against the trader fake.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "ctp/CTAIdentityCTP.h"
#include "taapi/TAJob_Open.h"
#include "taapi/TAPrintLog.h"
#include "tests/ctp/CtpClientFixture.h"

namespace {

using ctp_test::CtpClientTest;
using ctp_test::JobResult;

// Reduces the recorded calls to their names, so one comparison checks both which calls were made
// and their order. The arguments are checked by index afterwards.
std::vector<std::string> SetUpCalls(const std::vector<ctp::test::TraderCall>& calls) {
    std::vector<std::string> names;
    for (const auto& c : calls) names.push_back(c.op);
    return names;
}

TEST_F(CtpClientTest, OpenHandsTheHostToTheInterfaceAndWaitsForTheFront) {
    struct Case {
        const char* flowPath;  // null: not set
        int publicMode, privateMode;
        bool setTopics;
        std::string folder;
    } cases[] = {
        {nullptr, 2, 2, false, "acct9/"},  // the identity's "LoginID" by default
        {"acct1", 0, 1, true, "acct1/"},
        {"../up", 0, 1, false, "x2e2e2f7570/"},  // C71: an account that names no plain folder is encoded
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        if (c.flowPath) client->Set("FlowPath", c.flowPath);
        // Options stay on the client from one round to the next. The third case sets no topics and
        // so expects modes 0 and 1 left over from the second.
        if (c.setTopics) client->Set("SubscribeTopic", c.publicMode, c.privateMode);
        // The fake's call record grows over all rounds. This count lets the calls of earlier
        // rounds be cut off before comparing.
        const size_t before = fake.calls().size();
        JobResult r = Open();
        EXPECT_EQ(r.type, 0u) << r.info;
        EXPECT_EQ(client->GetConnState(), static_cast<uint32_t>(TACLIENT_ESTABLISHED));
        EXPECT_EQ(client->GetHostId(), 4u);
        auto calls = fake.calls();
        calls.erase(calls.begin(), calls.begin() + static_cast<long>(before));
        // A second open releases the first object before making the next.
        if (!calls.empty() && calls.front().op == "Release") calls.erase(calls.begin());
        EXPECT_EQ(SetUpCalls(calls), (std::vector<std::string>{"Create", "RegisterSpi", "SubscribePublicTopic",
                                                               "SubscribePrivateTopic", "RegisterFront", "Start"}));
        // The lines below index up to calls[4], so a wrong count has to end the test here.
        ASSERT_EQ(calls.size(), 6u);
        // For "../up" the folder is an x followed by the hex of each byte, 2e 2e 2f 75 70. The
        // name then holds no dots or slashes and stays directly under home.
        EXPECT_EQ(calls[0].text, home + c.folder);
        EXPECT_TRUE(std::filesystem::is_directory(home + c.folder));
        EXPECT_EQ(calls[2].mode, c.publicMode);
        EXPECT_EQ(calls[3].mode, c.privateMode);
        EXPECT_EQ(calls[4].text, "tcp://127.0.0.1:" + std::to_string(port));
        Disconnect();
    }
}

TEST_F(CtpClientTest, OptionsVersionAndTradingDay) {
    const char* version = nullptr;
    // A preset value, so the check can tell a pointer that Get left alone from one it set to null
    // or to an empty text.
    const char* day = "untouched";
    client->Get("Version", &version);
    client->Get("TradingDay", &day);
    EXPECT_STREQ(version, CThostFtdcTraderApi::Version());
    EXPECT_STREQ(day, "untouched");  // no interface object yet
    fake.setTradingDay("20261213");
    Open();
    // The same option now gives the interface's value, because the open has created the object to
    // ask.
    client->Get("TradingDay", &day);
    EXPECT_STREQ(day, "20261213");
}

TEST_F(CtpClientTest, WithoutAnInterfaceObjectNothingConnects) {
    fake.failCreation(true);
    JobResult r = Open(false);
    EXPECT_EQ(r.type, 7u);
    EXPECT_EQ(r.code, 10005u);
    EXPECT_EQ(r.info, "连接建立失败");
    EXPECT_NE(client->GetConnState(), static_cast<uint32_t>(TACLIENT_ESTABLISHED));
    // The code is the same as for the failed open but the text differs: the open job reports that
    // connecting failed, a later call that there is no connection.
    r = Run("QryInvestor", "[{}]");
    EXPECT_EQ(r.code, 10005u);
    EXPECT_EQ(r.info, "连接未建立");
    EXPECT_EQ(RequestCount(), 0u);
}

TEST_F(CtpClientTest, AHostOutsideTheListFailsTheOpenJob) {
    qor::taapi::IJob* job = facade->CreateJob(client->ToIClient(), "CTAJob_Open", 0, 0, nullptr, nullptr);
    // The hook is called directly with host 99 instead of executing the job. It returns 0 even
    // though the host is unknown; the failure arrives through the job's result.
    EXPECT_EQ(client->ExtensionHook(dynamic_cast<CTAJob_Open*>(job), 99), 0);
    JobResult r = Finish(job);
    EXPECT_EQ(r.code, 10005u);
    EXPECT_EQ(r.info, "不存在的连接");
    // The host is looked up before an interface object is created, so an unknown one leaves no
    // trace in the fake.
    EXPECT_TRUE(fake.calls().empty());
}

TEST_F(CtpClientTest, CallsBeforeTheFrontConnectsSendNothing) {
    Open(false);  // started, but the front never reported
    JobResult r = Run("QryInvestor", "[{}]");
    EXPECT_EQ(r.code, 10005u);
    EXPECT_EQ(r.info, "连接未建立");
    // The client refuses the call itself, so nothing reaches the interface before the front has
    // reported.
    EXPECT_EQ(RequestCount(), 0u);
}

// D143: requests dropped at a disconnect fail at once.
TEST_F(CtpClientTest, DisconnectFailsEveryPendingRequestAndSetsTheClientIdle) {
    Open();
    qor::taapi::IJob* first = Start("QryInvestor", "[{}]");
    qor::taapi::IJob* second = Start("QryExchange", "[{}]");
    // Read after the second start, so this is the number of the QryExchange request. It is kept
    // for the late answer below, when the request is no longer pending.
    const int32_t number = LastRequest().requestId;
    EXPECT_EQ(client->Pending().Count(), 2u);
    fake.frontDisconnected(4097);
    EXPECT_EQ(client->Pending().Count(), 0u);
    // The three jobs are collected first and told apart by pointer, so the test does not depend on
    // the order in which they finish.
    std::vector<qor::taapi::IJob*> done;
    for (int i = 0; i < 3; ++i) done.push_back(Next());  // the two requests and the closed notice
    int failed = 0;
    for (qor::taapi::IJob* job : done) {
        ASSERT_NE(job, nullptr);
        JobResult r = ctp_test::ResultOf(job);
        if (job == first || job == second) {
            EXPECT_EQ(r.code, 10005u);  // at once, not at the engine's time-out
            ++failed;
        }
        job->Release();
    }
    EXPECT_EQ(failed, 2);
    // Each request job is released twice, once in the loop as a finished job and once here for the
    // pointer kept from Start. The closed notice is released only in the loop.
    first->Release();
    second->Release();
    EXPECT_EQ(client->GetConnState(), static_cast<uint32_t>(TACLIENT_IDLE));
    // A late answer finds nothing.
    fake.answer(&CThostFtdcTraderSpi::OnRspQryExchange, std::optional<ctp::ExchangeRecord>(), std::nullopt, number,
                true);
    Settle();
    EXPECT_EQ(Run("QryInvestor", "[{}]").code, 10005u);
}

TEST_F(CtpClientTest, NamesRefusalsAndRequestNumbers) {
    Open();
    // The lowercase q makes this an unknown operation. It fails with 9999 before a request number
    // is taken, which is why the next request still gets number 1.
    JobResult r = Run("qryInvestor", "[{}]");
    EXPECT_EQ(r.code, 10012u);
    EXPECT_EQ(r.info, "9999,CTP执行失败");
    EXPECT_EQ(RequestCount(), 0u);

    // Any case of the prefix reaches the adapter; the operation is exact.
    qor::taapi::IJob* job = Start("QryInvestor", "[{}]", "json://ctp.");
    EXPECT_EQ(LastRequest().op, "ReqQryInvestor");
    const int32_t first = LastRequest().requestId;
    EXPECT_EQ(first, 1);

    // The interface's return value becomes the front of the error text, here "-2,".
    fake.setResult("ReqQryTrade", -2);
    r = Run("QryTrade", "[{}]");
    EXPECT_EQ(r.type, 7u);
    EXPECT_EQ(r.code, 10012u);
    EXPECT_EQ(r.info, "-2,CTP执行失败");
    EXPECT_EQ(LastRequest().requestId, first + 1);  // a refused request uses its number up
    // The one remaining entry is the QryInvestor request, which has not been answered yet.
    EXPECT_EQ(client->Pending().Count(), 1u);        // and leaves no entry

    qor::taapi::IJob* next = Start("QryExchange", "[{}]");
    EXPECT_EQ(LastRequest().requestId, first + 2);
    // Answers are matched by request number: 1 ends the first job and 3 the second, while 2 went
    // to the refused request. An answer with neither record nor error still ends its job with type
    // 0.
    fake.answer(&CThostFtdcTraderSpi::OnRspQryInvestor, std::optional<ctp::InvestorRecord>(), std::nullopt, first,
                true);
    EXPECT_EQ(Finish(job).type, 0u);
    fake.answer(&CThostFtdcTraderSpi::OnRspQryExchange, std::optional<ctp::ExchangeRecord>(), std::nullopt,
                first + 2, true);
    EXPECT_EQ(Finish(next).type, 0u);
}

// D139: the request is registered before the interface is called.
TEST_F(CtpClientTest, AnAnswerDuringTheRequestCallFindsItsJob) {
    Open();
    // The handler runs inside the request call and answers before that call returns. If the job
    // were registered only afterwards, this answer would find no entry and the job would be left
    // waiting.
    fake.onRequest("ReqQryInvestor", [](ctp::test::FakeTrader& f, const ctp::test::TraderCall& call) {
        ctp::InvestorRecord investor{};
        std::strcpy(investor.InvestorID, "inv");
        f.answer(&CThostFtdcTraderSpi::OnRspQryInvestor, std::optional(investor), std::nullopt, call.requestId,
                 true);
    });
    JobResult r = Run("QryInvestor", "[{}]");
    EXPECT_EQ(r.type, 0u);
    EXPECT_NE(r.body.find("\"inv\""), std::string::npos) << r.body << r.info;
}

TEST_F(CtpClientTest, LogInSendsDefaultsAndSystemInformation) {
    Open();
    struct Case {
        std::string body;
        std::string userId;
        int32_t port;
        // The length handed over with the system information. "AAEC" is Base64 for the three bytes
        // 0, 1, 2. The 364 letters A would decode to 273 bytes, and for these -1 is expected
        // instead of a length.
        int32_t infoLength;
    } cases[] = {
        {"[{}]", "", 0, 0},  // before any log-in the defaults are empty
        {R"([{"UserID":"u9","ClientIPPort":8080,"ClientSystemInfo":"AAEC"}])", "u9", 8080, 3},
        {R"([{"ClientIPPort":"8080","ClientSystemInfo":null}])", "", 0, 0},
        {R"([{"ClientSystemInfo":")" + std::string(364, 'A') + R"("}])", "", 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body.substr(0, 60));
        qor::taapi::IJob* job = Start("UserLogin", c.body);
        ctp::test::TraderCall call = LastRequest();
        ASSERT_EQ(call.op, "ReqUserLogin");
        auto record = call.as<ctp::UserLoginRecord>();
        EXPECT_STREQ(record.UserID, c.userId.c_str());
        EXPECT_STREQ(record.BrokerID, "");
        // The port is taken from a JSON number and from a string of digits alike: 8080 and "8080"
        // both arrive as 8080.
        EXPECT_EQ(record.ClientIPPort, c.port);
        EXPECT_EQ(call.systemInfoLength, c.infoLength);
        if (c.infoLength == 3) {
            EXPECT_EQ(call.systemInfo, (std::vector<uint8_t>{0, 1, 2}));
        }
        // An answer without a record sets no session defaults. That is why the third round still
        // expects an empty UserID after the second one sent "u9".
        fake.answer(&CThostFtdcTraderSpi::OnRspUserLogin, std::optional<ctp::LoginAnswerRecord>(), std::nullopt,
                    call.requestId, true);
        Finish(job);
    }
}

TEST_F(CtpClientTest, LogInAnswerSetsTheSessionDefaults) {
    Open();
    // An answer that carries an error changes nothing.
    qor::taapi::IJob* job = Start("UserLogin", "[{}]");
    ctp::LoginAnswerRecord answer{};
    std::strcpy(answer.BrokerID, "b7");
    std::strcpy(answer.UserID, " u7 ");
    std::strcpy(answer.MaxOrderRef, "41");
    answer.FrontID = 3;
    answer.SessionID = 5;
    // Record and error are sent together, so the unchanged front ID below shows that the error
    // alone is enough to keep the record's values out of the session.
    fake.answer(&CThostFtdcTraderSpi::OnRspUserLogin, std::optional(answer),
                std::optional(ctp::ErrorRecord{3, "bad"}), LastRequest().requestId, true);
    JobResult r = Finish(job);
    // The result starts with the error's number and text, even though a record came with it.
    EXPECT_EQ(r.body.substr(0, 16), "[[3,\"bad\",0,\"\",\"");
    EXPECT_EQ(client->GetFrontID(), 0);

    job = Start("UserLogin", "[{}]");
    fake.answer(&CThostFtdcTraderSpi::OnRspUserLogin, std::optional(answer), std::nullopt,
                LastRequest().requestId, true);
    r = Finish(job);
    EXPECT_NE(r.body.find(",\" u7 \","), std::string::npos) << r.body;  // a session answer keeps blanks
    EXPECT_EQ(client->GetFrontID(), 3);
    EXPECT_EQ(client->GetSessionID(), 5);
    char ref[13];
    client->NextOrderRef(ref, sizeof ref);
    // With "41" as the highest reference in the log-in answer, the first one handed out is 43 and
    // the next 44. Each is right-aligned with blanks to 12 characters, which with the NUL fills
    // the 13-byte buffer.
    EXPECT_STREQ(ref, "          43");
    client->NextOrderRef(ref, sizeof ref);
    EXPECT_STREQ(ref, "          44");
    char id[4] = "xyz";
    // A size of 1 leaves room for the NUL only, so the result is an empty string.
    client->GetBrokerID(id, 1);
    EXPECT_STREQ(id, "");
    std::strcpy(id, "xyz");
    // With size 0 there is no room even for a NUL, so the buffer must stay as it was. A null
    // buffer is accepted and ignored.
    client->GetBrokerID(id, 0);
    client->GetBrokerID(nullptr, 8);
    EXPECT_STREQ(id, "xyz");
    // The stored ID is " u7 " with a blank on both sides. Four bytes hold three characters and the
    // NUL, so the last blank is cut off and the first one stays.
    client->GetInvestorID(id, sizeof id);
    EXPECT_STREQ(id, " u7");

    // The next log-out sends the session's IDs by default.
    job = Start("UserLogout", "");
    // The log-out was started with an empty body, so both IDs in this record come from the log-in
    // answer, blanks included.
    auto logout = LastRequest().as<ctp::UserLogoutRecord>();
    EXPECT_STREQ(logout.BrokerID, "b7");
    EXPECT_STREQ(logout.UserID, " u7 ");
    fake.answer(&CThostFtdcTraderSpi::OnRspUserLogout, std::optional<ctp::UserLogoutRecord>(logout), std::nullopt,
                LastRequest().requestId, true);
    // Pins the whole layout: the status part, the field names, an empty list, then the record's
    // values in the order of the names.
    EXPECT_EQ(Finish(job).body, R"([[0,"",1,"",""],["BrokerID","UserID"],[],["b7"," u7 "]])");
}

// C69: the log names each call, but no password of a body reaches it.
TEST_F(CtpClientTest, TheLogKeepsNoPasswords) {
    Open();
    for (const char* body : {R"([{"UserID":"u1","Password":"pw-123456","ClientSystemInfo":"AAEC"}])",
                             R"([{"OldPassword":"old-987654","NewPassword":"new-654321"}])"}) {
        // Only the first body contains "pw-", and that decides which operation it is sent to.
        const bool login = std::strstr(body, "pw-") != nullptr;
        qor::taapi::IJob* job = Start(login ? "UserLogin" : "UserPasswordUpdate", body);
        // Ending each request with an error finishes its job without changing the session.
        fake.error(ctp::ErrorRecord{1, "x"}, LastRequest().requestId, true);
        Finish(job);
    }
    // The log is closed before it is read, since lines still held in a buffer would be missing
    // from the file and the search for secrets would then prove little.
    TAPrintLogClose();
    std::ifstream in(home + "taapi.log");
    const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Finding both call names first shows that the calls were logged, so the missing secrets
    // cannot be explained by an empty log.
    EXPECT_NE(log.find("JSON://CTP.UserLogin"), std::string::npos);
    EXPECT_NE(log.find("JSON://CTP.UserPasswordUpdate"), std::string::npos);
    // The system information "AAEC" is kept out of the log as well as the passwords.
    for (const char* secret : {"pw-123456", "old-987654", "new-654321", "AAEC"}) {
        EXPECT_EQ(log.find(secret), std::string::npos) << secret;
    }
}

TEST_F(CtpClientTest, CloseReleasesTheInterfaceObject) {
    Open();
    EXPECT_TRUE(client->HasInterface());
    qor::taapi::IJob* job = facade->CreateJob(client->ToIClient(), "CTAJob_Close", 0, 0, nullptr, nullptr);
    job->Execute();
    EXPECT_EQ(Finish(job).type, 0u);
    // Checked from both sides: the client no longer holds an interface, and the fake's object has
    // really been released rather than just forgotten.
    EXPECT_FALSE(client->HasInterface());
    EXPECT_FALSE(fake.hasLiveObject());
    // After the close a call fails like one made before any connection, instead of reaching the
    // released object.
    EXPECT_EQ(Run("QryInvestor", "[{}]").code, 10005u);
}

}  // namespace
