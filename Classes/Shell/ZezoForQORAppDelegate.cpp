#include "Classes/Shell/ZezoForQORAppDelegate.h"

#include <unistd.h>

#include <cstdio>
#include <string_view>

#include "Classes/Net/Hub/EGetData.h"
#include "Classes/Shell/MainScreen/MainViewController.h"
#include "Classes/Shell/HomeSetup.h"
#include "Classes/Shell/OpeningViewController.h"
#include "Classes/Views/Popups/popSmsViewController.h"
#include "SessionManager/Cloud/CloudServices.h"
#include "SessionManager/SessionMgrBridge/IXCommon.h"
#include "SessionManager/SessionMgrBridge/SessionMgrBridge.h"
#include "Classes/Tools/QorNSExtendedData.h"
#include "clib/XLog.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Home.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/URLConnection.h"
#include "platform/foundation/ZipArchive.h"
#include "platform/sys/PersonalFiles.h"
#include "platform/sys/Settings.h"
#include "platform/sys/TempFile.h"
#include "platform/uikit/Device.h"

namespace {

constexpr const char* kAlertTitle = "Vesk证券";
constexpr const char* kVersionMarker = "/home/syscfg/version.plist";
constexpr const char* kVersionKey = "CFBundleShortVersionString";

std::string infoText(const char* key) {
    return ns::Bundle::main().infoDictionary()->objectForKey(key).stringValue();
}

std::string settingText(const char* path, const char* fallback = "") {
    return sys::Settings::shared().text(path, fallback);
}

// The home package's part that belongs to the user once unpacked: the settings screens write
// "customsetting.plist" and the per-user folders there. A new package never replaces them.
bool isUserFile(std::string_view entry) { return entry.starts_with("home/user/"); }

}  // namespace

ZezoForQORAppDelegate::ZezoForQORAppDelegate() = default;

ZezoForQORAppDelegate::~ZezoForQORAppDelegate() {
    // Views may still hold images; the cache only lets go of its own references.
    if (ns::RunLoop::isMainThread()) QorNSExtendedData::ReleaseDict();
}

std::shared_ptr<ZezoForQORAppDelegate> ZezoForQORAppDelegate::sharedAppDelegate() {
    return std::dynamic_pointer_cast<ZezoForQORAppDelegate>(ui::Application::shared().delegate());
}

std::shared_ptr<ZezoForQORAppDelegate> ZezoForQORAppDelegate::self() {
    return std::static_pointer_cast<ZezoForQORAppDelegate>(shared_from_this());
}

std::string ZezoForQORAppDelegate::cacheRoot() { return ns::homeDirectory() + "/Library/Caches/dazoved"; }

// ---- launch ----

bool ZezoForQORAppDelegate::didFinishLaunching(ui::Application&, const ns::Value&) {
    // Before anything reads the home: what killed writes left there goes.
    HomeSetup::removeStaleTemporaries(ns::homeDirectory());
    // Writes keep personal files to their owner; copies an older version left readable are
    // narrowed now, not when they happen to be written again. The list's few folders are read,
    // never the whole home: this runs on every launch, before the first frame.
    sys::personal::Found personal = sys::personal::find(ns::homeDirectory());
    personal.files.insert(personal.files.end(), personal.folders.begin(), personal.folders.end());
    HomeSetup::keepToOwner(personal.files);
    m_bfirstuse = isFirstUse();
    const std::string unwritable = firstUnwritableFolder();
    if (unwritable.empty() && m_bfirstuse) ns::atomicWrite(firstUseMarker(), "");

    // Without the shipped settings no host, key or token is known: every later step would fail
    // for another reason than the real one (the network check first, with a working network).
    const std::string unreadSettings = sys::Settings::shared().unreadDefaultsFile();
    m_installBroken = !unwritable.empty() || !unreadSettings.empty() || !unpackImageBundle();

    m_bfindbestjy = false;
    m_nisPatch = 0;
    m_fiosversion = ui::Device::current().systemVersionNumber();

    if (!m_bfirstuse) StartNotify();
    OnOpenview();
    if (!unwritable.empty())
        showAlert(kAlertUnwritableHome, "无法写入文件夹:\r" + unwritable + "\r请检查它的权限和磁盘空间后重新启动本程序", "确定", {});
    else if (!unreadSettings.empty())
        showAlert(kAlertUnreadableSettings, "无法读取程序的设置文件:\r" + unreadSettings + "\r请重新安装本程序", "确定", {});
    else if (m_installBroken)
        showAlert(kAlertBrokenInstall, "程序图片资源包损坏,请重新安装本程序", "确定", {});
    return true;
}

std::string ZezoForQORAppDelegate::firstUseMarker() { return cacheRoot() + "/.firstuse"; }

std::string ZezoForQORAppDelegate::acceptedMarker() { return cacheRoot() + "/.accepted"; }

bool ZezoForQORAppDelegate::isFirstUse() {
    // The first use lasts until the disclaimer is accepted, whatever a launch ended before that
    // (killed, or refused) left behind: only the acceptance's own marker ends it.
    ns::FileManager& fm = ns::FileManager::defaultManager();
    if (fm.fileExists(acceptedMarker())) return false;
    if (fm.fileExists(firstUseMarker())) return true;
    // A root made before the acceptance was written down holds the unpacked images, which come
    // only after the first-use marker; one killed before that holds nothing (its temporaries went).
    return HomeSetup::isEmptyFolder(cacheRoot());
}

std::string ZezoForQORAppDelegate::firstUnwritableFolder() {
    ns::FileManager& fm = ns::FileManager::defaultManager();
    // Made when missing, then proven by writing a file: permissions, a read-only disk or a file
    // standing where a folder belongs all show up the same way, for root too.
    for (const std::string& folder : {cacheRoot(), ns::searchPath(ns::Directory::Caches)}) {
        fm.createDirectory(folder, true);
        std::string probe;
        const int fd = sys::openTemporaryBeside(folder + "/.writable", probe);
        if (fd < 0) {
            std::fprintf(stderr, "qor: the folder %s cannot be made or written; the launch stops\n", folder.c_str());
            return folder;
        }
        ::close(fd);
        ::unlink(probe.c_str());
    }
    return {};
}

bool ZezoForQORAppDelegate::unpackImageBundle() {
    const std::optional<std::string> package = ns::Bundle::main().pathForResource("qorBundle.bundle", "zip");
    // Unpacking keeps the images already there; when the marker image does not load (an image
    // damaged in the cache), the package is unpacked again over them. A package that never
    // yields the marker is a broken installation: retrying cannot mend it, so the attempts are
    // bounded and the launch stops with an alert.
    for (int attempt = 0; attempt < kBundleUnzipAttempts; ++attempt) {
        if (package) {
            ns::ZipArchive zip;
            if (zip.open(*package)) {
                // Unpacking over them cannot replace a folder standing where an image belongs.
                if (attempt > 0) HomeSetup::clearBlockedEntries(zip, cacheRoot());
                zip.unzipAll(cacheRoot(), attempt > 0);
            }
            zip.close();
        }
        if (QorNSExtendedData::QorimageNamed("close.png")) return true;
    }
    std::fprintf(stderr, "qor: the image bundle cannot be unpacked; the launch stops\n");
    return false;
}

void ZezoForQORAppDelegate::OnOpenview() {
    m_openingController = OpeningViewController::initWithOpenning(m_bfirstuse, m_fiosversion);
    m_openingController->setOpenDelegate(std::static_pointer_cast<openningdelegate>(self()));
    if (onLaunchStep) m_openingController->setStepObserver(onLaunchStep);
    if (!m_window) m_window = ui::make<ui::Window>();
    m_window->setRootViewController(m_openingController);
    m_window->makeKeyAndVisible();
    OnUnZip();
}

void ZezoForQORAppDelegate::OnUnZip() {
    std::weak_ptr<ZezoForQORAppDelegate> weak = self();
    const std::string caches = ns::searchPath(ns::Directory::Caches);
    const std::string version = infoText("CFBundleShortVersionString") + "_" + infoText("CFBundleVersion");
    const std::optional<std::string> package = ns::Bundle::main().pathForResource("home", "zip");
    ns::dispatchBackground([weak, caches, version, package] {
        const std::string marker = caches + kVersionMarker;
        const std::optional<ns::Value> plist = ns::PropertyList::read(marker);
        const bool current = plist && plist->dictionary() &&
                             plist->dictionary()->objectForKey(kVersionKey).stringValue() == version;
        if (!current) {
            // A missing or damaged package still gets the marker: the core starts with what the
            // caches folder holds, and the package is not retried until the version changes.
            ns::ZipArchive zip;
            if (!package || !zip.open(*package) || !zip.unzipAll(caches, true, isUserFile))
                std::fprintf(stderr, "qor: the home package could not be unpacked\n");
            zip.close();
            ns::FileManager::defaultManager().createDirectory(caches + "/home/syscfg", true);
            auto dict = ns::Dictionary::make();
            dict->setObject(version, kVersionKey);
            ns::PropertyList::write(marker, ns::Value(dict));
        }
        // Whatever the version, the core's own files must load before it starts.
        std::vector<std::string> restored = HomeSetup::restoreShippedFiles(caches, package.value_or(""));
        ns::dispatchMain([weak, restored = std::move(restored)] {
            if (auto d = weak.lock()) d->OnUnZipOK(restored);
        });
    });
}

void ZezoForQORAppDelegate::OnUnZipOK(const std::vector<std::string>& restored) {
    ns::FileManager::defaultManager().createDirectory(ns::searchPath(ns::Directory::Caches) + "/home/tmp", true);
    m_sessionmgrPro = makeBridge ? makeBridge() : std::make_shared<SessionMgrBridge>();
    m_sessionmgrPro->SetZxjtFxcpflag(1);
    qor::mobile::ProvideCloudServices();
    if (!m_sessionmgrPro->Init(infoText("CFBundleShortVersionString")))
        std::fprintf(stderr, "qor: the core did not start (its log says why); the account-service login cannot start\n");
    // The core's log is open only now.
    for (const std::string& entry : restored) XLOG(XLOG_WARN, 0, "%s did not load; restored from the home package", entry.c_str());
    // The mobile-number verification reaches the account service through this bridge.
    popSmsViewController::bridgeCall() = [weak = std::weak_ptr<ZezoForQORAppDelegate>(self())](
                                             const std::string& name, const std::string& text, int type,
                                             SessionCallParamRef callback) -> int64_t {
        auto d = weak.lock();
        return d && d->m_sessionmgrPro ? d->m_sessionmgrPro->CallTQL(name, text, type, std::move(callback)) : 0;
    };
    LoginTP();
}

void ZezoForQORAppDelegate::LoginTP() {
    if (!m_sessionmgrPro) return;
    auto callback = SessionCallParam::make(self(), "OnLogin:Option:", &ZezoForQORAppDelegate::OnLogin, ns::Value(0));

    const std::string shortVersion = infoText("CFBundleShortVersionString");
    const sys::SecretString token = sys::Settings::shared().secret("Tokens.accountServiceToken");
    const std::string machine = m_sessionmgrPro->GetMachineInfo(
        settingText("Tokens.accountServiceMobile"), ui::Device::current().identifierForVendor(),
        settingText("Tokens.machineInfoToken"), "QOR_ZEZO", shortVersion, shortVersion);

    IXCommon ix;
    ix.WriteInit("ACL.checkuser", 2048);
    ix.SetItemValue("Token", std::string(token.reveal()), false);
    ix.SetItemValue("EncryptType", "1", false);
    ix.SetItemValue("InPutYYB", "", false);
    ix.SetItemValue("MobileMachineInfo", machine, false);
    ix.SetItemValue("LoginType", "2", false);
    ix.SetItemValue("SSOMode", "9", false);
    ix.SetItemValue("CHANNEL", "2", false);
    ix.SetItemValue("PTYPE", "3", false);
    ix.SetItemValue("PTOKEN", "-1", false);
    ix.AddEOL();
    ix.SetEOR();
    m_sessionmgrPro->TPSerLogin("ACL.checkuser", ix.GetIXStr(ns::Encoding::UTF8).value_or(""), std::move(callback),
                                "200");
}

void ZezoForQORAppDelegate::OnLogin(const ns::Value& result, const ns::Value&) {
    ns::DictRef dict = result.dictionary();
    const bool connectFailed = dict && dict->contains("CON_ERR");
    if (!connectFailed) {
        const int code = dict ? dict->objectForKey("ERR_CODE").intValue() : 0;
        if (code == 0) {
            const std::string address = m_sessionmgrPro ? m_sessionmgrPro->GetInternetIP(SessionMgrBridge::kAccountServiceSession) : "";
            // Before the chain created the hub there is nowhere to keep it.
            if (m_mainGetdata) m_mainGetdata->setM_strinterip(address);
            return;
        }
        std::fprintf(stderr, "login mp:%s\n", dict ? dict->objectForKey("ERR_INFO").stringValue().c_str() : "");
    }
    ns::RunLoop::main().performAfter(m_loginDelay, ns::Action::method(self(), "LoginTP", &ZezoForQORAppDelegate::LoginTP));
    m_loginDelay = m_loginDelay < 30 ? m_loginDelay + 10 : 1;
}

// ---- network ----

void ZezoForQORAppDelegate::StartNotify() {
    // On the first use this comes after the disclaimer was accepted: later launches skip it. The
    // acceptance is written down before the first-use marker goes, so no kill can lose both.
    if (m_bfirstuse) {
        ns::atomicWrite(acceptedMarker(), "");
        ns::FileManager::defaultManager().removeItem(firstUseMarker());
    }
    std::weak_ptr<ZezoForQORAppDelegate> weak = self();
    ns::NotificationCenter::defaultCenter().removeObserver(this, ns::kReachabilityChangedNotification);
    ns::NotificationCenter::defaultCenter().addObserver(
        self(), ns::kReachabilityChangedNotification, nullptr, [weak](const ns::Notification& note) {
            if (auto d = weak.lock()) d->reachabilityChanged(note.object);
        });
    m_hostReach = ns::Reachability::withHostName(settingText("Hosts.reachabilityHost1"));
    if (!m_hostReach) m_hostReach = ns::Reachability::withHostName(settingText("Hosts.reachabilityHost2"));
    if (m_hostReach) m_hostReach->startNotifier();
}

void ZezoForQORAppDelegate::reachabilityChanged(const ns::Value& monitor) {
    auto reach = monitor.objectAs<ns::Reachability>();
    if (!reach) return;
    const int32_t status = static_cast<int32_t>(reach->currentStatus());
    // A later change wins over a state still waiting for its wake-up request.
    const uint64_t change = ++m_reachChanges;
    std::weak_ptr<ZezoForQORAppDelegate> weak = self();
    auto apply = [weak, status, change] {
        auto d = weak.lock();
        if (!d || d->m_reachChanges != change) return;
        d->m_nowStatus = status;
        if (d->m_mainGetdata) d->m_mainGetdata->setNetStat(status);
    };
    if (status == 2 && m_nowStatus == 0) {
        // Back over mobile data: one request to the watched host wakes the data link. It runs off
        // the main thread (within the same 8 seconds) and the new state follows its end.
        const std::string host = settingText("Hosts.reachabilityHost1");
        ns::dispatchBackground([host, apply] {
            if (auto url = ns::URL::parse(host))
                ns::sendSynchronousRequest(ns::URLRequest(*url, ns::CachePolicy::IgnoringLocalCache, 8));
            ns::dispatchMain(apply);
        });
        return;
    }
    apply();
}

void ZezoForQORAppDelegate::reachabilityChanged() {
    m_nowStatus = static_cast<int32_t>(ns::Reachability::internetStatus());
    if (m_mainGetdata) m_mainGetdata->setNetStat(m_nowStatus);
}

// ---- life cycle ----

void ZezoForQORAppDelegate::willResignActive(ui::Application&) {
    if (m_mainGetdata) m_mainGetdata->saveDataLLTJ();
    if (m_mainController) m_mainController->lockScreen();
}

void ZezoForQORAppDelegate::willTerminate(ui::Application&) {
    if (m_mainGetdata) m_mainGetdata->saveDataLLTJ();
    if (m_mainController && m_mainController->refreshTimer()) {
        m_mainController->refreshTimer()->invalidate();
        m_mainController->setRefreshTimer(nullptr);
    }
}

void ZezoForQORAppDelegate::didReceiveMemoryWarning(ui::Application&) { clearAllUIWebViewData(); }

void ZezoForQORAppDelegate::clearAllUIWebViewData() {
    if (!m_mainGetdata || !m_mainGetdata->IsSupportIOS()) return;
    ns::URLCache& cache = ns::URLCache::shared();
    cache.removeAllCachedResponses();
    cache.setDiskCapacity(0);
    cache.setMemoryCapacity(0);
    removeApplicationLibraryDirectoryWithDirectory("WebKit");
    ns::CookieStorage& cookies = ns::CookieStorage::shared();
    for (const auto& cookie : cookies.cookies()) cookies.deleteCookie(cookie);
    removeApplicationLibraryDirectoryWithDirectory("Cookies");
}

void ZezoForQORAppDelegate::removeApplicationLibraryDirectoryWithDirectory(const std::string& name) {
    if (name.empty() || !ns::ZipArchive::isSafeEntryName(name)) return;
    const std::string path = ns::searchPath(ns::Directory::Library) + "/" + name;
    ns::FileManager& fm = ns::FileManager::defaultManager();
    if (fm.fileExists(path)) fm.removeItem(path);
}

// ---- alerts ----

void ZezoForQORAppDelegate::showAlert(int tag, const std::string& message, const std::string& cancel,
                                      std::vector<std::string> others) {
    auto alert = ui::make<ui::AlertView>(kAlertTitle, message, std::static_pointer_cast<ui::AlertViewDelegate>(self()),
                                         cancel, std::move(others));
    alert->setTag(tag);
    alert->show();
}

void ZezoForQORAppDelegate::clickedButtonAtIndex(ui::AlertView& alert, int index) {
    const int16_t broker = m_mainGetdata && m_mainGetdata->clientinfos ? m_mainGetdata->clientinfos->m_nQsbs : 0;
    switch (alert.tag()) {
    case kAlertNoNetwork:
        if (m_openingController) m_openingController->doOpenningCheck();
        break;
    case kAlertForcedUpdate:
        if (broker == 16)
            ui::Application::shared().openURL(settingText("Hosts.appStorePage"));
        else if (m_openingController)
            m_openingController->doOpenningCheck();
        break;
    case kAlertOptionalUpdate:
        if (index == 0 && broker == 16) ui::Application::shared().openURL(settingText("Hosts.appStorePage"));
        break;
    default:
        break;
    }
}
