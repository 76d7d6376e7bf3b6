// Upgrades end to end: the bridge's upgrade front over the real core and engine, logged in to the
// sandbox's account service, asks the sandbox's version server, downloads one page package as raw
// pieces and one from its download host, and installs both. Packages whose bytes are not those
// announced, and a server that cuts a piece short, install nothing and leave the pages as they were.
#include <gtest/gtest.h>

#include <algorithm>

#include "SessionManager/SessionMgrBridge/IXCommon.h"
#include "tests/SessionManager/SessionMgrBridge/BridgeSandboxFixture.h"

namespace {

using bridge_sandbox::ReadFile;
using qor::peers::SandboxUpgrade;

// The screen's upgrade subscriber: every finished run or failure.
class Watcher : public UpdateNotifyProtocol {
public:
    bool OnUpdateDone(const ns::Value& answer, const ns::Value&) override {
        const ns::DictRef dict = answer.dictionary();
        ends.push_back(dict ? dict->objectForKey("ERR_CODE").intValue() : -999);
        return true;
    }
    bool OnProcess(const ns::Value&, const ns::Value&) override { return ++pieces, true; }
    std::vector<int> ends;
    int pieces = 0;
};

class UpgradeOnSandbox : public bridge_sandbox::BridgeSandboxFixture {
protected:
    void SetUp() override {
        BridgeSandboxFixture::SetUp();
        if (HasFatalFailure()) return;
        int loginOk = 0;
        ns::NotificationCenter::defaultCenter().addObserver(answers, "MSG_TPSER_LOGIN_OK", nullptr,
                                                            [&](const ns::Notification&) { ++loginOk; });
        IXCommon request;
        request.WriteInit("ACL.checkuser", 2048);
        request.SetItemValue("MobileMachineInfo", std::string("sandbox"), false);
        request.AddEOL();
        request.SetEOR();
        ASSERT_EQ(bridge->TPSerLogin("ACL.checkuser", request.GetIXStr(ns::Encoding::UTF8).value_or(""), Record(), "200"),
                  6);
        ASSERT_TRUE(loop.waitFor([&] { return loginOk > 0; }, 20));
    }
    // Runs one upgrade through the bridge until it has finished (or failed, when a failure is
    // expected); the codes of its ends.
    std::vector<int> Upgrade(bool failure = false) {
        auto watcher = std::make_shared<Watcher>();
        EXPECT_TRUE(bridge->Update(UpdateNotifyParam(watcher, ns::Value()), 6));
        const bool ended = loop.waitFor(
            [&] {
                const auto& e = watcher->ends;
                return failure ? std::find_if(e.begin(), e.end(), [](int c) { return c != 0; }) != e.end() : !e.empty();
            },
            60);
        EXPECT_TRUE(ended);
        // Let a last notification of the run arrive.
        loop.runUntilIdle();
        return watcher->ends;
    }
};

TEST_F(UpgradeOnSandbox, PagePackagesArriveByBothRoadsAndBadOnesAreRefused) {
    // The sandbox publishes its page package as raw pieces ("html") and on its download host
    // ("html_http"), both installed under the home folder.
    EXPECT_EQ(Upgrade(), std::vector<int>{0});
    EXPECT_EQ(ReadFile(home / "html/index.htm"), "<html>sandbox page 2</html>");
    EXPECT_EQ(ReadFile(home / "html_http/index.htm"), "<html>sandbox page 2</html>");
    EXPECT_FALSE(broker.upgrade().queries().empty());
    EXPECT_GE(broker.upgrade().pieceRequests(), 1);
    ASSERT_FALSE(broker.upgrade().http().requests().empty());
    EXPECT_NE(broker.upgrade().http().requests()[0].find("Range: bytes=0-61439\r\n"), std::string::npos);

    // Version 3 is announced, but other bytes are served: on neither road is anything installed.
    const std::string v3 = SandboxUpgrade::PagePackage("<html>sandbox page 3</html>");
    const std::string evil = SandboxUpgrade::PagePackage("<html>not from the broker</html>");
    for (bool http : {false, true}) {
        SandboxUpgrade::Package p{.name = http ? "html_http" : "html",
                                  .fileName = http ? "/upgrade/html_http3.zip" : "html3.zip",
                                  .bytes = evil,
                                  .md5 = qor::peers::Md5Upper(v3),
                                  .unzipPath = http ? "html_http/" : "html/",
                                  .unzip = 1,
                                  .http = http};
        broker.upgrade().publish({p});
        EXPECT_EQ(Upgrade(true), std::vector<int>{-1}) << (http ? "http" : "raw");
    }
    EXPECT_EQ(ReadFile(home / "html/index.htm"), "<html>sandbox page 2</html>");
    EXPECT_EQ(ReadFile(home / "html_http/index.htm"), "<html>sandbox page 2</html>");

    // A server that cuts a piece short: the file is abandoned, the pages stay.
    std::string noise(200000, '\0');
    uint32_t seed = 7;
    for (char& c : noise) c = char((seed = seed * 1103515245u + 12345u) >> 24);
    SandboxUpgrade::Package big{.name = "html", .fileName = "html4.zip", .bytes = SandboxUpgrade::PagePackage(noise),
                                .unzipPath = "html/", .unzip = 1};
    broker.upgrade().publish({big});
    broker.upgrade().failPiecesAfter(1);
    // The list ends with the abandoned file, and the failure is reported.
    EXPECT_EQ(Upgrade(true), (std::vector<int>{0, -1}));
    EXPECT_EQ(ReadFile(home / "html/index.htm"), "<html>sandbox page 2</html>");
}

}  // namespace
