// The delegate's launch: first and later launches, the two packages, the core start and the
// account-service login.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <set>

#include "Classes/Shell/popMzsmView.h"
#include "Classes/Tools/QorNSExtendedData.h"
#include "DelegateTestSupport.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Home.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/URLConnection.h"
#include "platform/graphics/Context.h"
#include "platform/sys/Device.h"
#include "platform/sys/Settings.h"
#include "platform/testkit/FakeURLLoader.h"

namespace {

using shelltest::DelegateFixture;

std::string caches() { return ns::searchPath(ns::Directory::Caches); }
bool exists(const std::string& path) { return ns::FileManager::defaultManager().fileExists(path); }
// Writes the file, its folder made first.
bool put(const std::string& path, const std::string& bytes) {
    ns::FileManager::defaultManager().createDirectory(path.substr(0, path.rfind('/')), true);
    return ns::atomicWrite(path, bytes);
}

TEST_F(DelegateFixture, FirstLaunchShowsTheDisclaimerAndUnpacksEverything) {
    makeShellBundle();
    // The machine the model table names in the login's machine text, whatever the host is.
    sys::DeviceProfile device = sys::device();
    device.uname = sys::Uname{"Linux", "host", "6.1", "#1", "x86_64"};
    sys::setDevice(device);
    launch();
    EXPECT_TRUE(delegate->bfirstuse());
    EXPECT_TRUE(exists(ZezoForQORAppDelegate::cacheRoot() + "/qorBundle.bundle/close.png"));
    EXPECT_FALSE(delegate->hostReach());   // watched only after the disclaimer
    ASSERT_TRUE(delegate->openingController());
    EXPECT_TRUE(delegate->openingController()->mzsmView()->superview());
    EXPECT_EQ(window->rootViewController(), delegate->openingController());

    loop.waitFor([&] { return !bridge->loginTimes.empty(); });
    EXPECT_TRUE(exists(caches() + "/home/syscfg/qscfg.ini"));
    EXPECT_TRUE(exists(caches() + "/home/tmp"));
    auto marker = ns::PropertyList::read(caches() + "/home/syscfg/version.plist");
    ASSERT_TRUE(marker);
    EXPECT_EQ(marker->dictionary()->objectForKey("CFBundleShortVersionString").stringValue(), "3.09_1");
    EXPECT_EQ(bridge->initVersions, std::vector<std::string>{"3.09"});
    EXPECT_EQ(bridge->clusters, std::vector<std::string>{"200"});

    // The login record: the function, then the fields in order.
    const std::string& text = bridge->loginTexts.front();
    EXPECT_EQ(text.rfind("ACL.checkuser\nIX,SPEC=2834,STRUCT=ACL.checkuser\r\n", 0), 0u) << text;
    EXPECT_NE(text.find("1,Token|2,EncryptType|3,InPutYYB|4,MobileMachineInfo|5,LoginType|6,SSOMode|7,CHANNEL|8,PTYPE|"
                        "9,PTOKEN|\r\n"),
              std::string::npos);
    EXPECT_NE(text.find("|1||2;;;;;13800138000;"), std::string::npos);
    EXPECT_NE(text.find(";iPhoneSimulator_IOS9.3;***wwipreplaceflag****;;;VSK314;QOR_ZEZO;3.09;3.09;|2|9|2|3|-1|"), std::string::npos);

    // Accepting the disclaimer starts watching the network and the chain.
    ui::test::tap(*ui::test::findOne(*window, ui::test::Query::byText("我同意免责声明")));
    ui::test::tap(*delegate->openingController()->mzsmView()->tyButton());
    EXPECT_TRUE(delegate->hostReach());
    EXPECT_TRUE(delegate->hostReach()->isNotifying());
}

TEST_F(DelegateFixture, LaterLaunchesUnpackTheHomePackageOnlyForANewVersionOrBuild) {
    makeShellBundle();
    launch();
    loop.waitFor([&] { return !bridge->loginTimes.empty(); });
    ns::FileManager::defaultManager().removeItem(ZezoForQORAppDelegate::firstUseMarker());   // as accepted

    // Our own copies: the image stays whatever the bundle holds; the home file tells whether the
    // package was unpacked again.
    const std::string image = ZezoForQORAppDelegate::cacheRoot() + "/qorBundle.bundle/close.png";
    const std::string mine = shelltest::pngBytes(5, 5, 0xFF00FF00u);   // another picture, still loadable
    ns::atomicWrite(image, mine);
    ns::atomicWrite(caches() + "/home/syscfg/qscfg.ini", "changed");
    // The user's own settings, as the settings screens write them.
    const std::string userSettings = caches() + "/home/user/customsetting.plist";
    ns::atomicWrite(userSettings, "<plist><dict><key>QSJC</key><string>MINE</string></dict></plist>");
    const std::string marker = caches() + "/home/syscfg/version.plist";

    struct Case {
        const char* build;
        bool damageMarker;
        bool unpacked;
    };
    for (Case c : {Case{"1", false, false}, Case{"2", false, true}, Case{"2", true, true}}) {
        SCOPED_TRACE(std::string(c.build) + (c.damageMarker ? " damaged marker" : ""));
        if (c.damageMarker) ns::atomicWrite(marker, "<plist><dict>");
        bridge = std::make_shared<shelltest::ScriptedBridge>();
        makeShellBundle(true, "3.09", c.build);
        launch();
        EXPECT_FALSE(delegate->bfirstuse());
        EXPECT_TRUE(delegate->hostReach());
        loop.waitFor([&] { return !bridge->loginTimes.empty(); });
        EXPECT_EQ(ns::readFile(image), mine);
        EXPECT_EQ(ns::readFile(caches() + "/home/syscfg/qscfg.ini") != "changed", c.unpacked);
        EXPECT_NE(ns::readFile(userSettings)->find("MINE"), std::string::npos);
        ns::atomicWrite(caches() + "/home/syscfg/qscfg.ini", "changed");
    }
    // A user file that is missing is unpacked again.
    ns::FileManager::defaultManager().removeItem(userSettings);
    ns::atomicWrite(marker, "damaged");
    bridge = std::make_shared<shelltest::ScriptedBridge>();
    launch();
    loop.waitFor([&] { return !bridge->loginTimes.empty(); });
    EXPECT_EQ(ns::readFile(userSettings), "<plist><dict/></plist>");
}

TEST_F(DelegateFixture, TheDisclaimerShowsUntilItIsAccepted) {
    makeShellBundle();
    // A first launch ended at the disclaimer (killed, or nobody tapped): the next is a first use too.
    for (int i = 0; i < 2; ++i) {
        launch();
        EXPECT_TRUE(delegate->bfirstuse()) << i;
        EXPECT_TRUE(delegate->openingController()->mzsmView()->superview());
        loop.waitFor([&] { return !bridge->loginTimes.empty(); });
        bridge = std::make_shared<shelltest::ScriptedBridge>();
    }
    ui::test::tap(*ui::test::findOne(*window, ui::test::Query::byText("我同意免责声明")));
    ui::test::tap(*delegate->openingController()->mzsmView()->tyButton());
    EXPECT_FALSE(exists(ZezoForQORAppDelegate::firstUseMarker()));
    launch();
    EXPECT_FALSE(delegate->bfirstuse());
    EXPECT_FALSE(delegate->openingController()->mzsmView());   // neither shown nor built
    loop.waitFor([&] { return !bridge->loginTimes.empty(); });
}

TEST_F(DelegateFixture, AFirstLaunchKilledAnywhereBeforeTheAcceptanceIsAFirstUse) {
    makeShellBundle();
    // Killed between making the cache root and the marker's rename: the root holds temporaries.
    const std::string root = ZezoForQORAppDelegate::cacheRoot();
    ASSERT_TRUE(put(root + "/.firstuse.tmp.Ab3dE9", ""));
    ASSERT_TRUE(put(root + "/.writable.tmp.Zz9yX8", ""));
    launch();
    EXPECT_TRUE(delegate->bfirstuse());
    EXPECT_TRUE(delegate->openingController()->mzsmView()->superview());
    EXPECT_FALSE(exists(root + "/.firstuse.tmp.Ab3dE9"));
    loop.waitFor([&] { return !bridge->loginTimes.empty(); });

    // Accepted, then killed before the first-use marker went: the acceptance holds.
    ui::test::tap(*ui::test::findOne(*window, ui::test::Query::byText("我同意免责声明")));
    ui::test::tap(*delegate->openingController()->mzsmView()->tyButton());
    EXPECT_TRUE(exists(ZezoForQORAppDelegate::acceptedMarker()));
    ns::atomicWrite(ZezoForQORAppDelegate::firstUseMarker(), "");
    bridge = std::make_shared<shelltest::ScriptedBridge>();
    launch();
    EXPECT_FALSE(delegate->bfirstuse());
    loop.waitFor([&] { return !bridge->loginTimes.empty(); });
}

TEST_F(DelegateFixture, StaleTemporariesOfKilledWritesGoAtStart) {
    makeShellBundle();
    const std::vector<std::string> stale = {caches() + "/home/syscfg/qscfg.ini.tmp.Qw12Er",
                                            ns::homeDirectory() + "/Documents/list.plist.tmp.abcdef"};
    // Names that only look alike stay.
    const std::vector<std::string> kept = {caches() + "/home/syscfg/notes.tmp.txt",
                                           caches() + "/home/syscfg/a.tmp.1234567", caches() + "/home/.tmp.abcdef"};
    for (const std::string& path : stale) ASSERT_TRUE(put(path, "half"));
    for (const std::string& path : kept) ASSERT_TRUE(put(path, "mine"));
    launch();
    for (const std::string& path : stale) EXPECT_FALSE(exists(path)) << path;
    for (const std::string& path : kept) EXPECT_TRUE(exists(path)) << path;
    loop.waitFor([&] { return !bridge->loginTimes.empty(); });
}

// Personal files an older version wrote readable by others are their owner's only from the next
// start on, whether or not they are written again, and so are the person's folders; the shared
// caches keep their mode.
TEST_F(DelegateFixture, PersonalFilesLeftReadableAreNarrowedAtStart) {
    makeShellBundle();
    const std::string broker = ZezoForQORAppDelegate::cacheRoot() + "/QOR/T0002";
    const std::string core = caches() + "/home", user = core + "/user/user_88000001";
    const std::string documents = ns::homeDirectory() + "/Documents";
    const std::vector<std::string> personal = {
        broker + "/wtdata/login.arch",           broker + "/wtdata/0001_88000001gddm.arch",
        broker + "/wtdata/0001_88000001yhxx.arch", broker + "/wtdata/0001_88000001multiyhxx.arch",
        broker + "/hqdata/realgginfo.arch",      ns::homeDirectory() + "/Library/Preferences/identifierForVendor",
        // The watch lists, their groups and bases, wherever the core keeps a person's folder.
        user + "/vad.blk",                       user + "/vad.blk.synced",
        user + "/TECH.blk",                      user + "/TECH.blk.synced",
        user + "/blocknew.cfg",                  user + "/PriGS.dat",
        user + "/LastSync/blocknew.cfg",         documents + "/user_guest/vad.blk",
        documents + "/VAD.rtf",
        // The core's keys and identifiers, and the request cache with its journals.
        core + "/keys-.cu.ini",                  core + "/200",
        core + "/.taapi-mid",                    core + "/.tcapi-guid",
        core + "/tmp/CacheData.db",              core + "/tmp/CacheData.db-journal",
        core + "/tmp/CacheData.db-wal",
    };
    const std::vector<std::string> folders = {user, user + "/LastSync", documents + "/user_guest"};
    const std::vector<std::string> shared = {broker + "/wtdata/scinfo.arch", core + "/syscfg/timecfg.ini",
                                             core + "/tmp/datacache.json"};
    // A whole identifier, so that the login reads it rather than writing a new one.
    for (const std::string& path : personal) ASSERT_TRUE(put(path, "0f8fad5b-d9cb-469f-a165-70867728950e\n"));
    for (const std::string& path : shared) ASSERT_TRUE(put(path, "older copy"));
    for (const std::string& path : personal) ::chmod(path.c_str(), 0644);
    for (const std::string& path : shared) ::chmod(path.c_str(), 0644);
    for (const std::string& path : folders) ::chmod(path.c_str(), 0755);
    auto mode = [](const std::string& path) {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 0777 : 01000;
    };
    launch();
    for (const std::string& path : personal) EXPECT_EQ(mode(path), 0600u) << path;
    for (const std::string& path : folders) EXPECT_EQ(mode(path), 0700u) << path;
    for (const std::string& path : shared) EXPECT_EQ(mode(path), 0644u) << path;
    loop.waitFor([&] { return !bridge->loginTimes.empty(); });
}

TEST_F(DelegateFixture, ADamagedCachedImageIsUnpackedAgainOverIt) {
    makeShellBundle();
    launch();
    loop.waitFor([&] { return !bridge->loginTimes.empty(); });
    const std::string image = ZezoForQORAppDelegate::cacheRoot() + "/qorBundle.bundle/close.png";
    const std::string good = *ns::readFile(image);
    // An emptied image, and a folder standing in its place (removed before unpacking again).
    const std::function<bool()> damages[] = {
        [&] { return ns::atomicWrite(image, ""); },
        [&] {
            ns::FileManager::defaultManager().removeItem(image);
            return put(image + "/inside.txt", "in the way");
        },
    };
    for (const auto& damage : damages) {
        ASSERT_TRUE(damage());
        QorNSExtendedData::ReleaseDict();
        bridge = std::make_shared<shelltest::ScriptedBridge>();
        launch();
        EXPECT_FALSE(delegate->installBroken());
        EXPECT_TRUE(alertTexts().empty());
        EXPECT_EQ(ns::readFile(image), good);
        loop.waitFor([&] { return !bridge->loginTimes.empty(); });
    }
}

TEST_F(DelegateFixture, AnUnwritableHomeSaysWhichFolder) {
    makeShellBundle();
    // A file where the caches folder belongs: nothing can be made beneath it, for root too.
    ns::FileManager::defaultManager().removeItem(caches());
    ns::atomicWrite(caches(), "not a folder");
    launch();
    EXPECT_TRUE(delegate->installBroken());
    EXPECT_FALSE(delegate->doVersionCheck());
    ASSERT_EQ(alertTexts().size(), 1u);
    EXPECT_EQ(alertTexts()[0], "5:无法写入文件夹:\r" + ZezoForQORAppDelegate::cacheRoot() +
                                   "\r请检查它的权限和磁盘空间后重新启动本程序");
    ns::FileManager::defaultManager().removeItem(caches());
}

TEST_F(DelegateFixture, ABundleWithoutTheMarkerImageStopsTheLaunch) {
    makeShellBundle(false);
    launch();
    EXPECT_TRUE(delegate->installBroken());
    EXPECT_FALSE(delegate->doVersionCheck());
    ASSERT_EQ(alertTexts().size(), 1u);
    EXPECT_EQ(alertTexts()[0].substr(0, 2), "4:");
    loop.advance(5);
    EXPECT_FALSE(delegate->mainGetdata());   // the chain never passed its gate
}

// Without the shipped settings no host, key or token is known: the launch stops and says which
// file it could not read, rather than blaming the network at the end of its checks.
TEST_F(DelegateFixture, UnreadableSettingsStopTheLaunchAndSaySo) {
    makeShellBundle();
    ns::FileManager::defaultManager().createDirectory(ZezoForQORAppDelegate::cacheRoot(), true);
    ns::atomicWrite(ZezoForQORAppDelegate::acceptedMarker(), "");   // a later launch: the chain runs at once
    struct Restore {
        ~Restore() { sys::Settings::shared().load(sys::Settings::defaultsPath(), ""); }
    } restore;
    const std::string missing = ns::homeDirectory() + "/moved/settings.json";
    sys::Settings::shared().load(missing, "");
    launch();
    EXPECT_TRUE(delegate->installBroken());
    loop.advance(15);   // past the eleven network checks
    EXPECT_EQ(alertTexts(), std::vector<std::string>{"6:无法读取程序的设置文件:\r" + missing + "\r请重新安装本程序"});
    EXPECT_FALSE(delegate->mainGetdata());
}

TEST_F(DelegateFixture, DamagedHomePackageStillStartsTheCore) {
    makeShellBundle();
    ns::atomicWrite(ns::Bundle::main().resourcePath() + "/home.zip", "not a zip");
    launch();
    loop.waitFor([&] { return !bridge->loginTimes.empty(); });
    EXPECT_TRUE(exists(caches() + "/home/syscfg/version.plist"));
    EXPECT_EQ(bridge->initVersions.size(), 1u);
}

TEST_F(DelegateFixture, LoginRetriesOnTheDelayScheduleUntilItSucceeds) {
    makeShellBundle();
    const ns::Value conErr = dict({{"CON_ERR", "1"}});
    const ns::Value refused = dict({{"ERR_CODE", "-5"}, {"ERR_INFO", "拒绝"}});
    bridge->answers = {conErr, refused, conErr, refused, conErr, dict({})};
    launch();
    loop.waitFor([&] { return !bridge->loginTimes.empty(); });
    loop.advance(120);
    ASSERT_EQ(bridge->loginTimes.size(), 6u);
    const double expected[] = {1, 11, 21, 31, 1};
    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR(bridge->loginTimes[i + 1] - bridge->loginTimes[i], expected[i], 1e-6) << i;
    // Success without "ERR_CODE": the address is asked for and dropped, as no hub exists yet.
    EXPECT_EQ(bridge->internetIPAsks, 1);
    EXPECT_EQ(delegate->loginRetryDelay(), 11);
}

TEST_F(DelegateFixture, MemoryWarningBeforeTheHubClearsNothing) {
    makeShellBundle();
    launch();
    const int before = ns::URLCache::shared().removeAllCalls();
    ui::test::memoryWarning();
    EXPECT_EQ(ns::URLCache::shared().removeAllCalls(), before);
}

}  // namespace

namespace {

using shelltest::DelegateFixture;

TEST_F(DelegateFixture, NoNetworkEndsInTheAlertAndRetryRunsTheChainAgain) {
    makeShellBundle(true, "3.09", "1", {{"rIvodu.xml", shelltest::brokerFile()}});
    ns::FileManager::defaultManager().createDirectory(ZezoForQORAppDelegate::cacheRoot(), true);
    ns::atomicWrite(ZezoForQORAppDelegate::acceptedMarker(), "");   // the disclaimer was accepted
    net->setStatus("", 0);
    delegate = makeDelegate();
    delegate->didFinishLaunching(app(), ns::Value());
    const auto watching = delegate->hostReach();
    loop.advance(10.1);
    // The checks ask once each; the monitor that notifies stays (D27).
    EXPECT_EQ(delegate->hostReach(), watching);
    ASSERT_TRUE(watching);
    EXPECT_TRUE(watching->isNotifying());
    EXPECT_FALSE(ui::test::topAlert());
    loop.advance(0.2);   // the eleventh check, at 10.2 s
    auto alert = ui::test::topAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->tag(), ZezoForQORAppDelegate::kAlertNoNetwork);
    EXPECT_EQ(alert->message(), "未检查到可用网络\r请检查网络后重试");
    EXPECT_EQ(alert->buttonTitle(0), "重试");
    loop.advance(30);
    EXPECT_FALSE(delegate->mainGetdata());

    net->setStatus("", 1);
    ui::test::answer(0);
    EXPECT_EQ(delegate->openingController()->tipsLabel()->text(), OpeningViewController::kTextInit);
    loop.advance(0.2);
    EXPECT_TRUE(delegate->mainGetdata());
    EXPECT_EQ(delegate->mainGetdata()->netStat(), 1);
}

TEST_F(DelegateFixture, LaunchScreenAndDisclaimerDrawWithTheirTexts) {
    usePangoMetrics();
    makeShellBundle();
    launch();
    const std::string disclaimer = ui::test::snapshot(*window, "launch-disclaimer");
    ui::test::tap(*ui::test::findOne(*window, ui::test::Query::byText("我同意免责声明")));
    ui::test::tap(*delegate->openingController()->mzsmView()->tyButton());
    const std::string chain = ui::test::snapshot(*window, "launch-chain");
    // Each text leaves glyphs in its rectangle: the check box's label on the disclaimer, the
    // status text under the bar.
    struct Shot {
        std::string path;
        cg::Rect text;
    };
    for (const Shot& shot : {Shot{disclaimer, {157 + 45, 104 + 504, 150, 43}}, Shot{chain, {414, 500, 200, 40}}}) {
        auto image = cg::Image::loadPNG(shot.path);
        ASSERT_TRUE(image) << shot.path;
        EXPECT_EQ(image->width(), 1024);
        EXPECT_EQ(image->height(), 768);
        std::set<uint32_t> colours;
        for (int y = int(shot.text.y()); y < int(shot.text.y() + shot.text.height()); ++y)
            for (int x = int(shot.text.x()); x < int(shot.text.x() + shot.text.width()); ++x)
                colours.insert(image->pixels()[size_t(y) * image->width() + x]);
        EXPECT_GT(colours.size(), 4u) << shot.path;
    }
}

TEST_F(DelegateFixture, NetworkChangesReachTheHub) {
    ns::test::FakeURLLoader::Scope urls;
    makeShellBundle(true, "3.09", "1", {{"rIvodu.xml", shelltest::brokerFile()}});
    ns::FileManager::defaultManager().createDirectory(ZezoForQORAppDelegate::cacheRoot(), true);
    ns::atomicWrite(ZezoForQORAppDelegate::acceptedMarker(), "");   // the disclaimer was accepted
    delegate = makeDelegate();
    delegate->didFinishLaunching(app(), ns::Value());
    loop.advance(0.5);
    ASSERT_TRUE(delegate->mainGetdata());
    const std::string host = delegate->hostReach()->host();

    net->setStatus("", 0);
    net->post(host);
    loop.runUntilIdle();
    EXPECT_EQ(delegate->nowStatus(), 0);
    EXPECT_EQ(delegate->mainGetdata()->netStat(), 0);
    // Back over mobile data: the new state follows the wake-up request, made off the main thread.
    net->setStatus("", 2);
    net->post(host);
    ASSERT_TRUE(loop.waitFor([&] { return delegate->nowStatus() == 2; }));
    EXPECT_EQ(delegate->mainGetdata()->netStat(), 2);
    net->setStatus("", 1);
    net->post(host);
    loop.runUntilIdle();
    EXPECT_EQ(delegate->mainGetdata()->netStat(), 1);
}

}  // namespace
