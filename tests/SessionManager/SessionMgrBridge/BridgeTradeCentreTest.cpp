// The trade-centre calls over the real core and engine against the sandbox's trade centre: the
// fixed sessions (3, 4) and the multi sessions (2000 and up) connect, log in with the TC login of a
// sandbox account, call, commit and quit; a refused login, a centre that drops the link mid-login
// and one that answers garbage each reach the caller as an error and leave no session logged in.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SessionManager/SessionMgrBridge/IXCommon.h"
#include "SessionManager/SessionMgrBridge/SessionMgrBridge.h"
#include "tests/SessionManager/SessionMgrBridge/BridgeSandboxFixture.h"

namespace {

using peers::SkepPacket;
using peers::TcServer;

// Connect outcomes: the failure text (nil when connected) and the session type where one is given.
class Outcomes : public ns::Object {
public:
    void OnConnect(const ns::Value& failure, const ns::Value& type) {
        failures.push_back(failure.isNil() ? std::string() : failure.stringValue());
        types.push_back(type.isNil() ? 0 : type.intValue());
    }
    std::vector<std::string> failures;
    std::vector<int> types;
};

constexpr const char* kLogin = "F120=88000001&F134=602815&F125=8";

class TradeCentreOnSandbox : public bridge_sandbox::BridgeSandboxFixture {
protected:
    SessionCallParamRef Connected() { return SessionCallParam::make(outcomes, "OnConnect:Type:", &Outcomes::OnConnect); }
    // The next answer the caller hears.
    ns::DictRef NextAnswer() {
        const size_t before = answers->list.size();
        EXPECT_TRUE(loop.waitFor([&] { return answers->list.size() > before; }, 30));
        return answers->list.size() > before ? answers->list.back() : ns::Dictionary::make();
    }
    void ConnectFixed(int type) {
        const size_t before = outcomes->failures.size();
        ASSERT_TRUE(bridge->ConnectSession(type, Connected(), type == 3 ? "102" : "103"));
        ASSERT_TRUE(loop.waitFor([&] { return outcomes->failures.size() > before; }, 20));
        ASSERT_EQ(outcomes->failures.back(), "");
    }
    static int Code(const ns::DictRef& answer) { return answer->objectForKey("ERR_CODE").intValue(); }
    static std::string Data(const ns::DictRef& answer) { return answer->objectForKey("KEY_DATA").stringValue(); }

    std::shared_ptr<Outcomes> outcomes = std::make_shared<Outcomes>();
};

}  // namespace

TEST_F(TradeCentreOnSandbox, FixedSessionLogsInCallsCommitsAndQuits) {
    ConnectFixed(3);
    // A wrong password: the centre's own code and text reach the caller, nothing is logged in,
    // and the TC library closes the link, which the connect callback hears.
    ASSERT_EQ(bridge->Call5xHCheck(100, "F120=88000001&F134=000000&F125=8", 3, Record()), 1);
    ns::DictRef answer = NextAnswer();
    EXPECT_EQ(Code(answer), -2001);
    EXPECT_EQ(answer->objectForKey("ERR_TYPE").intValue(), 6);
    EXPECT_EQ(answer->objectForKey("ERR_INFO").stringValue(), "账号或密码错误");
    EXPECT_FALSE(mgr.IfLoginOnce(3));
    ASSERT_TRUE(loop.waitFor([&] { return outcomes->failures.size() == 2; }, 20));
    EXPECT_NE(outcomes->failures.back(), "");
    // Reconnecting brings the closed link back under the same session and connect callback.
    bridge->ReConnectSession(3);
    ASSERT_TRUE(loop.waitFor([&] { return outcomes->failures.size() == 3; }, 20));
    EXPECT_EQ(outcomes->failures.back(), "");
    EXPECT_TRUE(mgr.IsConnected(3));

    ASSERT_EQ(bridge->Call5xHCheck(100, kLogin, 3, Record()), 1);
    answer = NextAnswer();
    ASSERT_EQ(Code(answer), 0) << answer->objectForKey("ERR_INFO").stringValue();
    bridge->JYLoginSuccess("q", "88000001", "0001", 88, 3);
    EXPECT_TRUE(mgr.IfLoginOnce(3));
    bridge->JYSetBranchID(1, 3);

    // A call after the login: the account's money as the sandbox's trade desk keeps it.
    ASSERT_EQ(bridge->Call5xHJob(1100, "F120=88000001", 3, Record()), 1);
    answer = NextAnswer();
    ASSERT_EQ(Code(answer), 0) << answer->objectForKey("ERR_INFO").stringValue();
    EXPECT_NE(Data(answer).find("100000.00"), std::string::npos) << Data(answer);

    // The 5XH key exchange belongs to another client family: the trade-centre link refuses it.
    ASSERT_EQ(bridge->Call5xhSSLShake(3, Record()), 1);
    EXPECT_EQ(Code(NextAnswer()), 10005);

    bridge->JYQuit(3);
    EXPECT_FALSE(mgr.HasSession(3));
    EXPECT_EQ(bridge->Call5xHJob(1100, "F120=88000001", 3, Record()), 0);
}

TEST_F(TradeCentreOnSandbox, MultiSessionsLogInSideBySideAndCloseOneByOne) {
    const int64_t first = bridge->TCJYConnectSession(Connected(), "102");
    const int64_t second = bridge->TCJYConnectSession(Connected(), "103");
    ASSERT_EQ(first, 2000);
    ASSERT_EQ(second, 2001);
    ASSERT_TRUE(loop.waitFor([&] { return outcomes->failures.size() == 2; }, 20));
    EXPECT_EQ(outcomes->failures, (std::vector<std::string>{"", ""}));
    EXPECT_EQ(outcomes->types.size(), 2u);

    ASSERT_EQ(bridge->TCJYCall5xHCheck(100, kLogin, first, Record()), 1);
    ASSERT_EQ(Code(NextAnswer()), 0);
    ASSERT_EQ(bridge->TCJYCall5xHCheck(100, "F120=88000004&F134=602815&F125=8", second, Record()), 1);
    ASSERT_EQ(Code(NextAnswer()), 0);
    bridge->TCJYLoginSuccess("q", "88000001", "0001", 88, first);
    bridge->TCJYLoginSuccess("q", "88000004", "0001", 88, second);
    bridge->TCJYSetBranchID(1, first);
    bridge->TCJYSetCliType("7", first);
    EXPECT_TRUE(mgr.IfLoginOnce(2000) && mgr.IfLoginOnce(2001));

    // Each session asks for its own account.
    ASSERT_EQ(bridge->TCJYCall5xHJob(1100, "F120=88000004", second, Record()), 1);
    ns::DictRef answer = NextAnswer();
    ASSERT_EQ(Code(answer), 0);
    EXPECT_NE(Data(answer).find("88000004"), std::string::npos) << Data(answer);
    // A session not opened here is not this family's to call.
    EXPECT_EQ(bridge->TCJYCall5xHJob(1100, "F120=88000001", 3, Record()), 0);

    bridge->TCJYSessionQuit(first);
    EXPECT_FALSE(mgr.HasSession(2000));
    EXPECT_TRUE(mgr.HasSession(2001));
    EXPECT_EQ(bridge->TCJYCall5xHJob(1100, "F120=88000001", first, Record()), 0);
    EXPECT_EQ(bridge->TCJYConnectSession(Connected(), "102"), 2000);
    bridge->TCJYSessionQuit(2000);
    bridge->TCJYSessionQuit(second);
    EXPECT_FALSE(mgr.HasSession(2001));
}

TEST_F(TradeCentreOnSandbox, ABrokenOrGarbledLoginIsAnErrorAndLeavesNoLogin) {
    TcServer& centre = broker.tradeCentre().server();
    struct Fault {
        const char* name;
        TcServer::Handler login;
    };
    const std::vector<Fault> faults = {
        {"drops the link", [](TcServer::Conn& conn, const SkepPacket&) { conn.Close(); }},
        {"answers garbage", [](TcServer::Conn& conn, const SkepPacket& request) {
             conn.Answer(request, std::string("\x07\xff garbage", 10));
         }},
        {"answers a record longer than its bytes", [](TcServer::Conn& conn, const SkepPacket& request) {
             conn.Answer(request, peers::TcU32(0) + peers::TcU32(1) + peers::TcU32(0) + peers::TcU32(5000) + "0|x|");
         }},
    };
    for (const Fault& fault : faults) {
        SCOPED_TRACE(fault.name);
        centre.On(3017, fault.login);
        const int64_t type = bridge->TCJYConnectSession(Connected(), "102");
        ASSERT_EQ(type, 2000);
        ASSERT_TRUE(loop.waitFor([&] { return !outcomes->failures.empty(); }, 20));
        outcomes->failures.clear();
        ASSERT_EQ(bridge->TCJYCall5xHCheck(100, kLogin, type, Record()), 1);
        const ns::DictRef answer = NextAnswer();
        EXPECT_NE(Code(answer), 0);
        EXPECT_FALSE(answer->objectForKey("ERR_INFO").stringValue().empty());
        EXPECT_FALSE(mgr.IfLoginOnce(2000));
        bridge->TCJYSessionQuit(type);
        EXPECT_FALSE(mgr.HasSession(2000));
    }
}
