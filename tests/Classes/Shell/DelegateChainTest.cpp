// The delegate's chain steps: the quote-site speed test, the version answer and the patch pieces.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>

#include "Classes/Model/ClientInfo.h"
#include "DelegateTestSupport.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Encoding.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Thread.h"
#include "tests/peers/quote/HousekeepingAnswers.h"

namespace {

using shelltest::DelegateFixture;
using Request = ZezoForQORAppDelegate::QuoteRequest;

// Walks the delegate through its launch chain on a clock the tests move by hand, with site answers
// scripted by port and the requests, their answer callbacks and the opening of the main view
// recorded. With launchLater the chain runs through the speed test to the version request; after
// launchFirst a test hands an answer straight to dealTheSoftVer. Probes run on their own threads,
// so a test advances the clock for the timers but waits in real time for the threads.
class Chain : public DelegateFixture {
protected:
    // A later launch (the cache root exists), so the chain starts by itself.
    void launchLater() {
        makeShellBundle(true, "3.09", "1", {{"rIvodu.xml", shelltest::brokerFile()}});
        ns::FileManager::defaultManager().createDirectory(ZezoForQORAppDelegate::cacheRoot(), true);
        ns::atomicWrite(ZezoForQORAppDelegate::acceptedMarker(), "");   // the disclaimer was accepted
        delegate = makeDelegate();
        // Has to be replaced before didFinishLaunching, which starts the chain that probes the
        // sites. The probe threads reach into the fixture, so a test with a hanging site joins
        // them before it ends.
        delegate->siteProbe = [this](const std::string&, int port) { return probe(port); };
        delegate->didFinishLaunching(app(), ns::Value());
    }
    // A first launch: the disclaimer holds the chain back and the test drives the steps.
    void launchFirst(const std::string& fversion = "3", const std::string& assversion = "28") {
        makeShellBundle(true, "3.09", "1", {{"rIvodu.xml", shelltest::brokerFile(fversion, assversion)}});
        launch();
        ASSERT_TRUE(delegate->doInitPara());
    }
    std::optional<double> probe(int port) {
        const auto it = probeAnswers.find(port);
        if (it == probeAnswers.end()) return std::nullopt;
        // The sleep is on the test's clock and ends only when that is advanced far enough.
        // Counting comes after it, so probed tells how many listed sites have finished, not how
        // many were started.
        if (it->second.sleep > 0) sys::clock().sleepFor(it->second.sleep);   // a slow or hanging site
        ++probed;
        return it->second.time;
    }
    TradeSiteInfo& hqSites() { return *delegate->mainGetdata()->clientinfos->localhqsites; }
    std::vector<std::string> reportLines() {
        auto text = ns::readText(delegate->hqfastLogPath(), ns::Encoding::GB18030);
        std::vector<std::string> lines;
        if (!text) return lines;
        // Only text ended by a line feed becomes a line; an unended rest is left out.
        size_t start = 0;
        for (size_t nl; (nl = text->find('\n', start)) != std::string::npos; start = nl + 1)
            lines.push_back(text->substr(start, nl - start));
        return lines;
    }

    struct ProbeAnswer {
        // Empty means the site gives no answer; sleep is how many clock seconds the probe blocks
        // before it returns.
        std::optional<double> time;
        double sleep = 0;
    };
    // Keyed by port and filled before the launch, because the probe threads read it without a
    // lock.
    std::map<int, ProbeAnswer> probeAnswers;
    std::atomic<int> probed{0};
};

TEST_F(Chain, SpeedTestPicksTheFastestAndWritesTheReport) {
    probeAnswers = {{41001, {0.08}}, {41002, {0.05}}, {41003, {0.05}}};
    launchLater();
    loop.advance(0.7);   // network, initialisation, then the test at 0.6
    // The probes and the choice run on threads of their own, in real time.
    ASSERT_TRUE(loop.waitFor([&] { return !requests.empty(); }));

    EXPECT_EQ(hqSites().nlastindex, 1);   // equal times keep the earlier site
    const TradeSiteInfo& trade = *delegate->mainGetdata()->clientinfos->localjysites;
    EXPECT_FALSE(trade.bfindbest);
    EXPECT_EQ(trade.nlastindex, 1);       // the chosen quote site's weight
    const auto lines = reportLines();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].size(), 19 + std::string(" 行情自动查找最快...").size());
    EXPECT_NE(lines[0].find(" 行情自动查找最快..."), std::string::npos);
    EXPECT_EQ(lines[1], "甲站(127.0.0.1:41001)--weight:0--0.08秒");
    EXPECT_EQ(lines[2], "乙站(127.0.0.1:41002)--weight:1--0.05秒");
    EXPECT_EQ(lines[3], "丙站(127.0.0.1:41003)--weight:2--0.05秒");
    EXPECT_NE(delegate->getCheckResult().find("name:乙站,conn time:0.050000,send time:0.000000\n"), std::string::npos);

    // Then the version check: request 4622 to target 255 on port 10000, as id 18.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].reqID, 18);
    EXPECT_EQ(requests[0].reqNo, 4622);
    EXPECT_EQ(requests[0].serverTarget, 255);
    EXPECT_EQ(requests[0].portNo, 10000);
    EXPECT_EQ(delegate->openingController()->tipsLabel()->text(), OpeningViewController::kTextVersion);
}

TEST_F(Chain, SpeedTestWaitsFourSecondsForALateSiteAndTenForAHangingOne) {
    // A site answering after 5 s: the choice is made at that wake-up, without the hanging site.
    probeAnswers = {{41001, {0.2}}, {41002, {5.0, 5.0}}, {41003, {std::nullopt, 60}}};
    launchLater();
    loop.advance(0.7);   // the test started at 0.6
    // Before the clock moves, the quick probe must be done and the two slow ones asleep; the three
    // deadlines are those two sleeps and at least one more. Advancing sooner would let a sleep
    // begin at a later clock time and end too late for the steps below.
    loop.waitFor([&] { return probed >= 1 && clock->pendingDeadlines().size() >= 3; });
    // From 0.7 to 5.5 is 4.9 seconds into the test, so the 5 second site still sleeps and the
    // choice is open. The next 0.2 bring it to 5.1.
    loop.advance(4.8);
    EXPECT_TRUE(delegate->bfindbestjy());
    loop.advance(0.2);
    ASSERT_TRUE(loop.waitFor([&] { return !delegate->bfindbestjy(); }));
    EXPECT_EQ(reportLines().size(), 3u);
    // The report has the heading and the two sites that answered; 0.2 seconds beats 5.0, so the
    // first site wins.
    EXPECT_EQ(hqSites().nlastindex, 0);
    loop.advance(60);   // the hanging probe ends late; its result is ignored
    EXPECT_EQ(hqSites().tradesites->at(2)->ntime, -1);
    ASSERT_TRUE(ns::test::joinDetachedThreads());
}

TEST_F(Chain, SpeedTestWithAHangingSiteEndsAtTheTenSecondTimer) {
    probeAnswers = {{41001, {0.3}}, {41002, {0.1}}, {41003, {std::nullopt, 60}}};
    launchLater();
    loop.advance(0.7);   // the test started at 0.6
    loop.waitFor([&] { return probed >= 2 && clock->pendingDeadlines().size() >= 2; });
    // From 0.7 to 10.5 is 9.9 seconds into the test, just short of the limit; the next 0.2 pass
    // 10.6, where the timer is due. Until then no version request may go out.
    loop.advance(9.8);
    EXPECT_TRUE(delegate->bfindbestjy());
    EXPECT_TRUE(requests.empty());
    loop.advance(0.2);
    ASSERT_TRUE(loop.waitFor([&] { return !delegate->bfindbestjy(); }));
    EXPECT_EQ(hqSites().nlastindex, 1);
    EXPECT_EQ(reportLines().size(), 3u);
    EXPECT_EQ(requests.size(), 1u);
    loop.advance(60);
    ASSERT_TRUE(ns::test::joinDetachedThreads());
}

TEST(SiteProbe, TellsAnOpenLoopbackPortFromAClosedOne) {
    auto listener = [](bool listening, int& port) {
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        // The port was left at 0, so the system picks a free one, and getsockname has to read it
        // back after the bind.
        bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        // Without listen the bound socket still holds the port, so no other program can take it,
        // and a connection to it is refused.
        if (listening) listen(fd, 4);
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
        return fd;
    };
    int open = 0, closed = 0;
    const int openFd = listener(true, open), closedFd = listener(false, closed);
    const auto probe = ZezoForQORAppDelegate::defaultSiteProbe();
    const std::optional<double> t = probe("127.0.0.1", open);
    ASSERT_TRUE(t);
    EXPECT_GE(*t, 0);
    EXPECT_LT(*t, 1);
    EXPECT_FALSE(probe("127.0.0.1", closed));
    close(openFd);
    close(closedFd);
}

TEST_F(Chain, NoSiteAnswersKeepsTheSiteInUse) {
    launchLater();   // no probe answers at all
    loop.advance(0.5);   // initialised at 0.4, the test starts at 0.6
    ASSERT_TRUE(delegate->mainGetdata());
    // Read at 0.5, after the hub was made and before the test starts at 0.6, so it is the index
    // from before any choice.
    const int32_t inUse = hqSites().nlastindex;
    loop.advance(0.2);
    ASSERT_TRUE(loop.waitFor([&] { return !requests.empty(); }));
    // The heading alone, as no site answered; the version request is sent all the same, so the
    // chain goes on.
    EXPECT_EQ(reportLines().size(), 1u);
    EXPECT_EQ(hqSites().nlastindex, inUse);
}

TEST_F(Chain, VersionAnswerRules) {
    struct Case {
        const char* what;
        std::string stat, major, minor, quit;
        int alertTag;        // -1 none
        int mainView;        // -1 none, else the flag
    };
    // The installed version is major 3, minor 28. In the fifth case 2 is below 3 but 30 is above
    // 28, and that alone counts as newer. Both cases with alert 1 leave the main view shut, while
    // an invalid answer opens it with the flag false.
    const Case cases[] = {
        {"no valid answer", "0", "3", "28", "0", 2, 0},
        {"newer minor, optional", "1", "3", "29", "3", 3, 1},
        {"newer minor, no alert", "1", "3", "29", "5", -1, 1},
        {"newer major, forced", "1", "4", "0", "0", 1, -1},
        {"each number on its own (D26)", "1", "2", "30", "4", 1, -1},
        {"no update ignores the quit flag (B27)", "1", "3", "28", "0", -1, 1},
    };
    launchFirst("3", "28");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Alerts pile up in the shared application from case to case, so only the growth since
        // this point is compared.
        const size_t alertsBefore = ui::Application::shared().alerts().size();
        mainViews.clear();
        delegate->dealTheSoftVer(dict({{"RESULTSTAT", c.stat}, {"MAJORVER", c.major}, {"MINORVER", c.minor},
                                       {"QUITFLAG", c.quit}, {"isPatch", "0"}}));
        const auto& alerts = ui::Application::shared().alerts();
        if (c.alertTag < 0) {
            EXPECT_EQ(alerts.size(), alertsBefore);
        } else {
            ASSERT_EQ(alerts.size(), alertsBefore + 1);
            EXPECT_EQ(alerts.back()->tag(), c.alertTag);
            EXPECT_EQ(alerts.back()->title(), "Vesk证券");
        }
        if (c.mainView < 0)
            EXPECT_TRUE(mainViews.empty());
        else
            EXPECT_EQ(mainViews, std::vector<bool>{c.mainView == 1});
    }
    // The indexes count alerts, not cases: the third case raised none, so alert 2 belongs to the
    // fourth, the newer major. They hold only while the launch itself raises no alert.
    EXPECT_EQ(ui::Application::shared().alerts()[0]->message(), "当前站点不可用，请在系统选项里面选择其他站点");
    EXPECT_EQ(ui::Application::shared().alerts()[1]->buttonTitle(1), "以后更新");
    EXPECT_EQ(ui::Application::shared().alerts()[2]->buttonTitle(0), "更新");
}

TEST_F(Chain, PatchComesInPiecesOfAtMost4096Bytes) {
    launchFirst();
    delegate->mainGetdata()->hashLength = 10000;
    delegate->dealTheSoftVer(dict({{"RESULTSTAT", "1"}, {"MAJORVER", "3"}, {"MINORVER", "28"}, {"isPatch", "1"}}));
    EXPECT_EQ(delegate->openingController()->tipsLabel()->text(), OpeningViewController::kTextPatch);
    loop.advance(0.2);
    std::vector<std::pair<int, int>> pieces;
    for (int i = 0; i < 3; ++i) {
        // The next piece is asked for from within the answer to the one before, as the loop is not
        // run in between, so each round adds exactly one request.
        ASSERT_EQ(requests.size(), size_t(i + 1));
        const Request& r = requests.back();
        EXPECT_EQ(r.reqID, 25);
        EXPECT_EQ(r.reqNo, 3007);
        EXPECT_EQ(r.portNo, 3007);
        pieces.emplace_back(r.offset, r.size);
        EXPECT_TRUE(mainViews.empty());
        answers.back().invoke(dict({{"RESULTSTAT", "1"}, {"recvLen", std::to_string(r.size)}}));
    }
    EXPECT_EQ(pieces, (std::vector<std::pair<int, int>>{{0, 4096}, {4096, 4096}, {8192, 1808}}));
    EXPECT_EQ(requests.size(), 3u);
    EXPECT_EQ(mainViews, std::vector<bool>{true});
}

// The reload after a patch follows each file's flag: a package whose site list is written while
// another entry is refused still replaces the saved site lists, which a later start then reads.
TEST_F(Chain, PatchWithARefusedEntryStillReplacesTheSiteLists) {
    launchFirst();
    std::string patched = shelltest::brokerFile();
    // Old and new ports are both five characters long, so a count of 5 replaces just the number. A
    // port missing from the file would make replace throw, as find then gives npos.
    for (auto [from, to] : {std::pair{"41011", "42011"}, {"41012", "42012"}, {"41001", "42001"}})
        patched.replace(patched.find(from), 5, to);
    const auto package = qor::peers::HousekeepingAnswers::zipPackage(
        {{"rIvodu.xml", patched}, {"../outside.ini", "refused"}}, tempDir() + "/package.zip");
    ASSERT_LE(package.size(), 4096u);
    EGetData& hub = *delegate->mainGetdata();
    // The record and the length must belong to this very package. Its bytes are written here
    // beforehand, because the answer below only reports a length and carries no data.
    const auto record = qor::peers::HousekeepingAnswers::packageRecord(package);
    std::copy(record.begin(), record.end(), hub.m_phash);
    hub.hashLength = static_cast<int32_t>(package.size());
    ASSERT_TRUE(hub.isWriteZipPack(package.data(), static_cast<uint32_t>(package.size()), "wb"));

    delegate->dealTheSoftVer(dict({{"RESULTSTAT", "1"}, {"isPatch", "1"}}));
    loop.advance(0.2);
    ASSERT_EQ(requests.size(), 1u);
    answers.back().invoke(dict({{"RESULTSTAT", "1"}, {"recvLen", std::to_string(package.size())}}));
    ASSERT_EQ(mainViews, std::vector<bool>{true});

    auto ports = [](const TradeSiteInfo& list) {
        std::vector<int> out;
        for (const auto& site : *list.tradesites) out.push_back(site->nport);
        return out;
    };
    EXPECT_EQ(ports(*hub.clientinfos->localjysites), (std::vector<int>{42011, 42012}));
    EXPECT_EQ(ports(hqSites()).front(), 42001);
    TradeSiteInfo saved;
    ASSERT_TRUE(hub.clientinfos->caches->loadLocalJySite(saved));
    EXPECT_EQ(ports(saved), (std::vector<int>{42011, 42012}));

    // The next start takes the lists from the cache: the patched ones.
    delegate.reset();
    auto later = makeDelegate();
    ASSERT_TRUE(later->doInitPara());
    // The bundle was made without the changed ports, so 42011 and 42012 can only have come from
    // the cache.
    EXPECT_EQ(ports(*later->mainGetdata()->clientinfos->localjysites), (std::vector<int>{42011, 42012}));
}

TEST_F(Chain, AShortPieceIsAskedForAgainThenTheLaunchGoesOn) {
    launchFirst();
    const std::string partial = ZezoForQORAppDelegate::cacheRoot() + "/VESK/T0002/sFxv.Patch.zip";
    ns::FileManager::defaultManager().createDirectory(ZezoForQORAppDelegate::cacheRoot() + "/VESK/T0002", true);
    ns::atomicWrite(partial, "partial");
    delegate->mainGetdata()->hashLength = 4096;
    delegate->dealTheSoftVer(dict({{"RESULTSTAT", "1"}, {"isPatch", "1"}}));
    loop.advance(0.2);
    ASSERT_EQ(requests.size(), 1u);
    // Of 4096 bytes 1000 have come, so the next request has to start at 1000 and ask for the
    // remaining 3096.
    answers.back().invoke(dict({{"RESULTSTAT", "1"}, {"recvLen", "1000"}}));
    // A refused answer moves nothing, and the same rest is asked for again. The short piece leads
    // to request 2, the first two refusals to 3 and 4, and the third refusal to none, which makes
    // four in all.
    for (int retry = 0; retry < 3; ++retry) {
        ASSERT_EQ(requests.size(), size_t(2 + retry));
        EXPECT_EQ(requests.back().offset, 1000);
        EXPECT_EQ(requests.back().size, 3096);
        answers.back().invoke(dict({{"RESULTSTAT", "0"}}));
    }
    EXPECT_EQ(requests.size(), 4u);
    // Giving up on the patch opens the main view just as a complete one does, but the partly
    // loaded file is removed.
    EXPECT_EQ(mainViews, std::vector<bool>{true});
    EXPECT_FALSE(ns::FileManager::defaultManager().fileExists(partial));
}

}  // namespace
