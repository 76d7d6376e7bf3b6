// The delegate's steps of the start-up chain: network check, initialisation, quote-site speed
// test, version check, patch download and the hand-over to the main screen.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <mutex>

#include "Classes/Model/ClientInfo.h"
#include "Classes/Model/ModelPaths.h"
#include "Classes/Net/QuoteLink/EComm.h"
#include "Classes/Net/Hub/EGetData.h"
#include "Classes/Net/QuoteLink/GetDataOperation.h"
#include "Classes/Net/TradeLink/RIvoduComm.h"
#include "Classes/Shell/MainScreen/MainViewController.h"
#include "Classes/Shell/OpeningViewController.h"
#include "Classes/Shell/ZezoForQORAppDelegate.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/Encoding.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Home.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Thread.h"
#include "platform/sys/Clock.h"
#include "platform/sys/Interfaces.h"
#include "platform/sys/Settings.h"

namespace {

constexpr double kConnectLimit = 10.0;   // real seconds a probe's connect may take

// Seconds a TCP connect to `address` took, or nothing when it failed or passed the limit.
std::optional<double> timedConnect(int family, const std::string& address, int port) {
    // sockaddr_storage is large and aligned enough for both address families, so one buffer serves
    // either branch.
    sockaddr_storage storage{};
    socklen_t length = 0;
    if (family == AF_INET6) {
        auto* a = reinterpret_cast<sockaddr_in6*>(&storage);
        a->sin6_family = AF_INET6;
        a->sin6_port = htons(static_cast<uint16_t>(port));
        // inet_pton reads numeric addresses only, so a host name ends here without opening a
        // socket.
        if (inet_pton(AF_INET6, address.c_str(), &a->sin6_addr) != 1) return std::nullopt;
        length = sizeof(sockaddr_in6);
    } else {
        auto* a = reinterpret_cast<sockaddr_in*>(&storage);
        a->sin_family = AF_INET;
        a->sin_port = htons(static_cast<uint16_t>(port));
        if (inet_pton(AF_INET, address.c_str(), &a->sin_addr) != 1) return std::nullopt;
        length = sizeof(sockaddr_in);
    }
    // The non-blocking socket makes connect return at once, which leaves the time limit to poll
    // instead of the much longer system timeout.
    const int fd = socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return std::nullopt;
    const auto start = std::chrono::steady_clock::now();
    std::optional<double> result;
    int rc = connect(fd, reinterpret_cast<sockaddr*>(&storage), length);
    if (rc != 0 && errno == EINPROGRESS) {
        pollfd p{fd, POLLOUT, 0};
        // The socket becomes writable when the attempt ends, whether it succeeded or not, so
        // SO_ERROR has to tell the two apart. A poll result other than 1, such as 0 after 10000
        // ms, counts as a failure.
        if (poll(&p, 1, static_cast<int>(kConnectLimit * 1000)) == 1) {
            int err = 0;
            socklen_t len = sizeof err;
            getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
            rc = err == 0 ? 0 : -1;
        } else {
            rc = -1;
        }
    }
    if (rc == 0) result = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    close(fd);
    return result;
}

// The platform's choice of address: an IPv6 one when the resolver gives it, the NAT64 form of a
// dotted IPv4 text when the name does not resolve (then IPv4 directly), else IPv4.
std::optional<double> probeSite(const std::string& ip, int port) {
    const std::string resolved = EComm::getProperIPWithAddress(ip, static_cast<uint16_t>(port));
    if (resolved.empty()) {
        const std::string nat64 = EComm::nat64Address(ip);
        if (nat64.empty()) return std::nullopt;   // a host name that does not resolve: unanswered
        // The direct IPv4 attempt starts only after the NAT64 one has failed, so a silent site can
        // use the connect limit twice, about 20 seconds.
        if (auto t = timedConnect(AF_INET6, nat64, port)) return t;
        return timedConnect(AF_INET, ip, port);
    }
    // An answer equal to the given text is used as dotted IPv4. Anything else is parsed as IPv6,
    // and timedConnect returns nothing if it is not.
    if (resolved == ip) return timedConnect(AF_INET, ip, port);
    return timedConnect(AF_INET6, resolved, port);
}

// Gives an absent text as an empty one, so that its c_str() can go to the %s formats below.
std::string text(const Text& t) { return t.value_or(""); }

}  // namespace

// The speed test's shared state: the probes still running and one result slot per site. Probe
// threads write only their own slot; the sites themselves are touched on the main thread alone.
struct ZezoForQORAppDelegate::SpeedTest : speed_test::SpeedRun {
    using SpeedRun::SpeedRun;
};

ZezoForQORAppDelegate::SiteProbe ZezoForQORAppDelegate::defaultSiteProbe() { return probeSite; }

// ---- network check and initialisation ----

bool ZezoForQORAppDelegate::doVersionCheck() { return !m_installBroken; }

bool ZezoForQORAppDelegate::doNetCheck(int attempt) {
    // A one-off query: the notifying monitor of StartNotify stays in hostReach.
    auto statusOf = [this](const char* setting) {
        // If no query can be made for the host, the standing monitor's status is used, and 0 when
        // there is no monitor either.
        if (auto reach = ns::Reachability::withHostName(sys::Settings::shared().text(setting, "")))
            return static_cast<int32_t>(reach->currentStatus());
        return m_hostReach ? static_cast<int32_t>(m_hostReach->currentStatus()) : 0;
    };
    m_nowStatus = statusOf("Hosts.reachabilityHost1");
    // The second host is asked only when the first reports no connection, so one unreachable host
    // does not stop the launch.
    if (m_nowStatus == 0) m_nowStatus = statusOf("Hosts.reachabilityHost2");
    if (m_mainGetdata) m_mainGetdata->setNetStat(m_nowStatus);
    switch (m_nowStatus) {
    case 2: std::fprintf(stderr, "使用3G网络\n"); return true;
    case 1:
        // Reachable without mobile data; on Linux that is Wi-Fi only when a wireless interface
        // carries the route.
        std::fprintf(stderr, sys::wirelessCarriesRoute() ? "使用WiFi网络\n" : "使用网络连接\n");
        return true;
    case 0:
        std::fprintf(stderr, "没有网络连接\n");
        // Attempts below 10 fail silently, which lets the caller retry unseen; from 10 on, each
        // failure raises the alert.
        if (attempt >= 10) showAlert(kAlertNoNetwork, "未检查到可用网络\r请检查网络后重试", "重试", {});
        return false;
    default: return true;
    }
}

bool ZezoForQORAppDelegate::doInitPara() {
    // The hub comes first because the rest of the chain works through it. The delegate then takes
    // its two links from the hub, so both sides use the same objects.
    m_mainGetdata = EGetData::initWithComm(std::make_shared<EComm>(), RIvoduComm::make());
    m_pEComm = m_mainGetdata->g_pEComm();
    m_tradeComm = m_mainGetdata->g_TradeComm();
    EGetData& hub = *m_mainGetdata;
    // doNetCheck can run before there is a hub to tell, so the status it stored is handed over
    // here.
    hub.setNetStat(m_nowStatus);
    hub.fiosversion = static_cast<float>(m_fiosversion);
    hub.InitHqInfo();
    hub.InitClientInfo();
    if (ClientInfo* ci = hub.clientinfos.get()) {
        // Missing quote parameters count as automatic checking switched off, and the refresh times
        // then keep the values the hub already has.
        const bool autoCheck = ci->hqParams && ci->hqParams->bautocheckfast;
        if (ci->localjysites) ci->localjysites->bfindbest = autoCheck;
        if (ci->hqParams) {
            hub.refreshTime = static_cast<float>(ci->hqParams->nhqrefreshspan);
            hub.sortRefreshTime = static_cast<float>(ci->hqParams->nsortrefreshspan);
        }
        if (ci->caches) ci->realggInfos = ci->caches->loadRealGgInfo();
    }
    hub.checkVersionPara();
    hub.readDataLLTJ();
    return true;
}

bool ZezoForQORAppDelegate::getCheckFastFlag() {
    const ClientInfo* ci = m_mainGetdata ? m_mainGetdata->clientinfos.get() : nullptr;
    return ci && ci->hqParams && ci->hqParams->bautocheckfast;
}

// connectToServer answers 0 for success; a missing link is reported as a failed connection.
bool ZezoForQORAppDelegate::doHqConn() { return m_pEComm && m_pEComm->connectToServer() == 0; }

void ZezoForQORAppDelegate::PopUpFxxy() {
    if (m_openingController) m_openingController->popkhxywindow(6, ns::Value(0));
}

bool ZezoForQORAppDelegate::gotoMainView(bool checkVerFlag) {
    // The last step of the chain. dealTheSoftVer passes false when the version answer was
    // unusable; it passes true otherwise, as finishPatch does. The controller becomes the hub's
    // refresh delegate before the window shows it.
    m_mainController = MainViewController::initWithPara(m_mainGetdata);
    if (m_mainGetdata) m_mainGetdata->refreshdelegate = m_mainController;
    m_mainController->setCheckVerFlag(checkVerFlag);
    if (!m_window) m_window = ui::make<ui::Window>();
    m_window->setRootViewController(m_mainController);
    m_window->makeKeyAndVisible();
    if (onMainView) onMainView(checkVerFlag);
    return true;
}

// ---- quote-site speed test ----

bool ZezoForQORAppDelegate::doHqHostFastCheck() {
    // Returns false when no test is wanted, so the caller has to carry on by itself. True means a
    // test is running and finishSpeedTest will continue the chain.
    ClientInfo* ci = m_mainGetdata ? m_mainGetdata->clientinfos.get() : nullptr;
    TradeSiteInfo* list = ci ? ci->localhqsites.get() : nullptr;
    if (!list || !list->bfindbest) {
        m_bfindbestjy = false;
        return false;
    }
    // A call during a running test joins it: the caller gets true and no second set of probes
    // starts.
    if (m_bfindbestjy) return true;
    m_bfindbestjy = true;

    std::vector<std::pair<std::string, int>> sites;
    if (list->tradesites)
        for (const auto& site : *list->tradesites) {
            // Old results are wiped first; a time of -1 stands for no answer. The addresses are
            // copied into plain pairs so that the probe threads need not read the site objects.
            site->bfindbest = false;
            site->ntime = -1;
            sites.emplace_back(text(site->ip), site->nport);
        }
    auto test = std::make_shared<SpeedTest>(sites.size());
    m_speedTest = test;

    // The collecting thread holds the delegate weakly, so a long test does not keep it alive, and
    // the result is dropped if it has gone. Delivery through the main queue keeps finishSpeedTest
    // on the main thread.
    std::weak_ptr<ZezoForQORAppDelegate> weak = self();
    ns::Thread::detach("GetFastedResult", [test, weak] {
        auto result = std::make_shared<speed_test::SpeedRun::Result>(test->collect(kSpeedTestWait, kSpeedTestLimit));
        ns::dispatchMain([weak, test, result] {
            if (auto d = weak.lock()) d->finishSpeedTest(test, *result);
        });
    });
    const SiteProbe probe = siteProbe ? siteProbe : defaultSiteProbe();
    for (size_t i = 0; i < sites.size(); ++i) {
        // The slot is marked as started before its thread exists, so a probe cannot report to a
        // slot that is still unmarked.
        test->start(i);
        ns::Thread::detach("GetHqSiteConnTime", [test, probe, i, site = sites[i]] {
            // A failed probe reports -1, the negative time that finishSpeedTest skips. The thread
            // holds the test by shared pointer, so a late report still finds its slot.
            test->report(i, probe(site.first, site.second).value_or(-1));
        });
    }
    // A one-shot timer on the main loop that wakes the collector through signallock when the limit
    // is reached, even if some probes are still out.
    m_speedTestTimer = ns::RunLoop::main().scheduledTimer(
        kSpeedTestLimit, ns::Action::method(self(), "signallock", &ZezoForQORAppDelegate::signallock), false);
    return true;
}

void ZezoForQORAppDelegate::signallock() {
    if (m_bfindbestjy && m_speedTest) m_speedTest->wake();
}

std::string ZezoForQORAppDelegate::brokerShortName() const {
    const ClientInfo* ci = m_mainGetdata ? m_mainGetdata->clientinfos.get() : nullptr;
    // The name becomes a folder in the log and patch paths, hence safeFileName. Without a broker
    // configuration or a short name the folder is QOR.
    if (ci && ci->qsconfigs && !ci->qsconfigs->jyconfigs.empty() && ci->qsconfigs->jyconfigs.front()->qsjc)
        return model::safeFileName(*ci->qsconfigs->jyconfigs.front()->qsjc);
    return "QOR";
}

std::string ZezoForQORAppDelegate::hqfastLogPath() const {
    return ns::homeDirectory() + "/Library/Caches/dazoved/" + brokerShortName() + "/T0002/hqcache/hqfast.log";
}

void ZezoForQORAppDelegate::finishSpeedTest(const std::shared_ptr<SpeedTest>& test,
                                            const speed_test::SpeedRun::Result& result) {
    const std::vector<double>& times = result.times;
    const std::vector<bool>& tested = result.started;
    // Only the current test may clear the member and stop the timer; the result of an earlier test
    // must not cancel a later one.
    if (m_speedTest == test) {
        m_speedTest.reset();
        if (m_speedTestTimer) m_speedTestTimer->invalidate();
    }
    ClientInfo* ci = m_mainGetdata ? m_mainGetdata->clientinfos.get() : nullptr;
    TradeSiteInfo* list = ci ? ci->localhqsites.get() : nullptr;
    if (list) {
        const std::string now = ns::DateFormatter("yyyy-MM-dd HH:mm:ss").string(ns::Date::now());
        std::string report = now + " 行情自动查找最快...\n";
        // The search starts from the site used last, so the choice stays as it was when no site
        // answers.
        int best = list->nlastindex;
        double bestTime = 10000.0;
        // The site list may have changed size during the test, so only positions present in both
        // are read: 5 sites and 4 times give 4 rounds.
        const size_t n = list->tradesites ? std::min(list->tradesites->size(), times.size()) : 0;
        for (size_t i = 0; i < n; ++i) {
            TradeSite& site = *(*list->tradesites)[i];
            site.bfindbest = tested[i];
            site.ntime = times[i];
            if (!site.bfindbest || site.ntime < 0) continue;
            char line[512];
            // snprintf cuts the line to the buffer, so a long site name cannot write past its end.
            std::snprintf(line, sizeof line, "%s(%s:%i)--weight:%i--%.2f秒\n", text(site.sname).c_str(),
                          text(site.ip).c_str(), site.nport, site.weight, site.ntime);
            report += line;
            // The strict comparison keeps the earlier site on a tie: times 0.30, -1, 0.12 and 0.12
            // choose index 2.
            if (site.ntime < bestTime) {
                best = static_cast<int>(i);
                bestTime = site.ntime;
            }
        }
        const std::string path = hqfastLogPath();
        // Cutting the path at its last slash leaves the folder, which must exist before the log
        // can be written.
        ns::FileManager::defaultManager().createDirectory(path.substr(0, path.rfind('/')), true);
        ns::writeText(path, report, ns::Encoding::GB18030, true);
        list->nlastindex = best;
        if (ci->caches) ci->caches->SaveLocalHqSite(ci->localhqsites);
    }
    // Reached with or without a site list, so that the flag never blocks a later test and the
    // launch goes on.
    m_bfindbestjy = false;
    doAfterFindBest();
}

// Passes the outcome on to the trade sites and resumes the chain. The weight of the site from
// GetHqLoginSite serves as the index into the trade list: weight 2 selects index 2, and no site
// selects index 0.
void ZezoForQORAppDelegate::doAfterFindBest() {
    ClientInfo* ci = m_mainGetdata ? m_mainGetdata->clientinfos.get() : nullptr;
    if (ci && ci->localjysites) {
        ci->localjysites->bfindbest = false;
        std::shared_ptr<TradeSite> site = m_mainGetdata->GetHqLoginSite(true);
        ci->localjysites->nlastindex = site ? site->weight : 0;
        if (ci->caches) ci->caches->SaveLocalJySite(ci->localjysites);
    }
    if (m_openingController) m_openingController->doVersionCheck();
}

std::string ZezoForQORAppDelegate::getCheckResult() {
    std::string result;
    const ClientInfo* ci = m_mainGetdata ? m_mainGetdata->clientinfos.get() : nullptr;
    if (!ci || !ci->localhqsites || !ci->localhqsites->tradesites) return result;
    // Unlike the log, this lists every site, so one that did not answer appears with its negative
    // time.
    for (const auto& site : *ci->localhqsites->tradesites) {
        char line[512];
        std::snprintf(line, sizeof line, "name:%s,conn time:%f,send time:%f\n", text(site->sname).c_str(), site->ntime,
                      site->stime);
        result += line;
    }
    return result;
}

// ---- version check ----

void ZezoForQORAppDelegate::send(const QuoteRequest& request, const char* answerName,
                                 void (ZezoForQORAppDelegate::*answer)(const ns::Value&)) {
    // The answer comes back through the same bound action whether the request goes to the
    // sendQuoteRequest hook or to the hub. A hook, when set, replaces the hub completely.
    ns::Action action = ns::Action::method(self(), answerName, answer);
    if (sendQuoteRequest) {
        sendQuoteRequest(request, std::move(action));
        return;
    }
    if (!m_mainGetdata) return;
    m_mainGetdata->addOperation(GetDataOperation::initWithTransferData(
        m_mainGetdata, request.reqID, request.reqNo, request.serverTarget, request.portNo, request.body,
        std::move(action)));
}

bool ZezoForQORAppDelegate::getCheckVersion() {
    QuoteRequest r;
    r.reqID = 18;
    r.reqNo = 4622;
    r.serverTarget = 255;
    r.portNo = 10000;
    if (m_mainGetdata) r.body = m_mainGetdata->getSoftVerReq();
    send(r, "dealTheSoftVer:", &ZezoForQORAppDelegate::dealTheSoftVer);
    // True only means that the request step was made; the outcome arrives later in dealTheSoftVer,
    // which decides how the launch continues.
    return true;
}

void ZezoForQORAppDelegate::dealTheSoftVer(const ns::Value& result) {
    ns::DictRef dict = result.dictionary();
    // Without a dictionary each number reads as 0, so a lost answer takes the RESULTSTAT branch
    // below and the user still reaches the main screen.
    auto number = [&dict](const char* key) { return dict ? dict->objectForKey(key).intValue() : 0; };
    if (number("RESULTSTAT") < 1) {
        showAlert(kAlertSiteUnavailable, "当前站点不可用，请在系统选项里面选择其他站点", "确定", {});
        gotoMainView(false);
        return;
    }
    // Without a broker configuration both numbers stay 0, so any positive version in the answer
    // counts as newer.
    int configuredMajor = 0, configuredMinor = 0;
    const ClientInfo* ci = m_mainGetdata ? m_mainGetdata->clientinfos.get() : nullptr;
    if (ci && ci->qsconfigs && !ci->qsconfigs->jyconfigs.empty()) {
        const JyConfig& cfg = *ci->qsconfigs->jyconfigs.front();
        configuredMajor = ns::Value(text(cfg.fversion)).intValue();
        configuredMinor = ns::Value(text(cfg.assversion)).intValue();
    }
    // Each number is compared on its own: a newer minor number announces an update whatever the
    // major numbers say.
    const bool announced = configuredMajor < number("MAJORVER") || configuredMinor < number("MINORVER");
    if (announced) {
        // For example, configured 4 and 5 against an answer of 3 and 6 gets here, because 5 is
        // below 6. Flags 0, 1, 2 and 4 then halt the launch, 3 only offers the update, and other
        // values stay silent.
        switch (number("QUITFLAG")) {
        case 0:
        case 1:
        case 2:
        case 4:
            showAlert(kAlertForcedUpdate, "您的版本必须更新,请到苹果APPSTORE下载新版本,谢谢!", "更新", {});
            return;   // the chain stops on the launch screen
        // The launch does not wait for the user's choice: the alert is raised and the code goes
        // straight on to the patch decision.
        case 3:
            showAlert(kAlertOptionalUpdate, "您的版本需要更新,请到苹果APPSTORE下载更新,谢谢!", "立即更新",
                      {"以后更新"});
            break;
        default:
            break;
        }
    }
    // Kept in a member because dealThePatch reads it again once the last piece is in. The patch
    // route needs the opening screen; without one the main screen opens directly.
    m_nisPatch = number("isPatch");
    if (m_nisPatch > 0 && m_openingController)
        m_openingController->doFileUpdate();
    else
        gotoMainView(true);
}

// ---- patch ----

bool ZezoForQORAppDelegate::getRefreshFile() {
    const int32_t length = m_mainGetdata ? m_mainGetdata->hashLength : 0;
    if (length <= 0) {
        finishPatch(false);   // nothing to fetch
        return true;
    }
    // The first piece is the whole patch or kPatchPiece, whichever is smaller. If kPatchPiece were
    // 1000, a length of 2500 would be fetched as 1000, 1000 and 500.
    const int32_t size = std::min(length, kPatchPiece);
    getPatchReqInfo(m_nOffset, size);
    // m_nOffset marks the end of what has been asked for, while m_nRecvLen counts what has
    // arrived; dealThePatch relies on the difference.
    m_nOffset += size;
    return true;
}

void ZezoForQORAppDelegate::getPatchReqInfo(int32_t offset, int32_t size) {
    // The piece is remembered because the answer is judged against it: dealThePatch compares the
    // received count with this size and computes a repeat request from this offset.
    m_pieceOffset = offset;
    m_pieceSize = size;
    QuoteRequest r;
    r.reqID = 25;
    r.reqNo = 3007;
    r.serverTarget = 255;
    r.portNo = 3007;
    r.offset = offset;
    r.size = size;
    // The request body takes the size as a 16-bit number, so kPatchPiece must not exceed 32767.
    if (m_mainGetdata) r.body = m_mainGetdata->getPatchReq(offset, static_cast<int16_t>(size));
    send(r, "dealThePatch:", &ZezoForQORAppDelegate::dealThePatch);
}

void ZezoForQORAppDelegate::dealThePatch(const ns::Value& result) {
    ns::DictRef dict = result.dictionary();
    const int32_t length = m_mainGetdata ? m_mainGetdata->hashLength : 0;
    // Clamping to the piece asked for keeps a negative or oversized count out of the running
    // total. An answer without a dictionary counts as 0 bytes and so as a short piece.
    const int32_t received = std::clamp(dict ? dict->objectForKey("recvLen").intValue() : 0, 0, m_pieceSize);
    m_nRecvLen += received;
    if (received < m_pieceSize) {
        // A short or failed piece: its missing bytes are asked for again a few times, then the
        // launch goes on without the patch rather than waiting on the launch screen for ever.
        if (m_pieceRetries < kPatchRetries) {
            ++m_pieceRetries;
            // Only the missing tail is asked for: 400 bytes received of a 1000-byte piece at 2000
            // lead to a request for 600 bytes at 2400. m_nOffset stays put, since it already
            // points past the whole piece.
            getPatchReqInfo(m_pieceOffset + received, m_pieceSize - received);
        } else {
            finishPatch(false);
        }
        return;
    }
    // The retry count belongs to one piece, so each completed piece gives the next one its full
    // number of retries.
    m_pieceRetries = 0;
    if (m_nRecvLen != length) {
        if (m_nOffset < length) {
            const int32_t size = std::min(length - m_nOffset, kPatchPiece);
            // Pieces are fetched strictly one at a time; the next request leaves only after the
            // previous piece is complete.
            getPatchReqInfo(m_nOffset, size);
            m_nOffset += size;
        }
        return;
    }
    if (m_nisPatch != 0) finishPatch(true);
}

void ZezoForQORAppDelegate::finishPatch(bool complete) {
    // Both outcomes end at the main screen, so a failed patch never holds up the launch. Unpacking
    // comes before loadUpdatedConfiguration, which reads what the patch delivered.
    if (complete && m_mainGetdata) {
        // A refused entry does not undo the files written beside it: each file's own flag decides
        // what is reloaded, so a new site list always reaches the saved lists.
        if (!m_mainGetdata->umpressZipPack()) std::fprintf(stderr, "qor: the patch was not applied whole\n");
        loadUpdatedConfiguration();
    } else if (!complete) {
        std::fprintf(stderr, "qor: the patch did not arrive whole; going on without it\n");
        // The incomplete archive is deleted so that no partial file stays behind in the broker's
        // folder.
        ns::FileManager::defaultManager().removeItem(cacheRoot() + "/" + brokerShortName() + "/T0002/sFxv.Patch.zip");
    }
    gotoMainView(true);
}

void ZezoForQORAppDelegate::loadUpdatedConfiguration() {
    // The hub is used unchecked here; finishPatch calls this only after testing it.
    EGetData& hub = *m_mainGetdata;
    ClientInfo* ci = hub.clientinfos.get();
    if (!ci) return;
    // Replaces a saved list with deep copies, so that test results and flags written to the saved
    // sites do not reach the broker configuration. The configured list must not be null, which the
    // callers check first.
    auto rebuild = [](const std::shared_ptr<TradeSiteInfo>& list, const ListRef<TradeSite>& configured) {
        if (list->tradesites && !list->tradesites->empty()) list->releaseSiteinfos();
        list->tradesites = makeList<TradeSite>(configured->size() + 1);
        for (const auto& site : *configured) list->tradesites->push_back(site->deepcopy());
    };
    if (hub.tradeUpdateFlag && ci->qsconfigs) {
        // The configuration is refreshed before its first entry is read, so the lists below are
        // built from the new sites.
        ci->qsconfigs->updatejyconfig();
        if (!ci->qsconfigs->jyconfigs.empty()) {
            const JyConfig& cfg = *ci->qsconfigs->jyconfigs.front();
            // An absent or empty configured list leaves the saved one as it is, so an update
            // without sites cannot wipe out the user's list.
            if (cfg.tradesite && !cfg.tradesite->empty() && ci->localjysites) {
                rebuild(ci->localjysites, cfg.tradesite);
                if (ci->caches) ci->caches->SaveLocalJySite(ci->localjysites);
                if (cfg.hqsite && !cfg.hqsite->empty() && ci->localhqsites) {
                    rebuild(ci->localhqsites, cfg.hqsite);
                    if (ci->caches) ci->caches->SaveLocalHqSite(ci->localhqsites);
                }
            }
        }
    }
    const std::string broker = ci->caches && ci->caches->m_qsjc ? *ci->caches->m_qsjc : "";
    if (hub.scinfoUpdateFlag && ci->scinfos) {
        ci->scinfos->loadScInfos(broker);
        // The cache is written only if the structure flag is set after loading; otherwise the
        // saved copy stays.
        if (ci->scinfos->m_bHasSCStruc && ci->caches) ci->caches->SaveScInfo(ci->scinfos);
    }
    if (hub.timecfgUpdateFlag && ci->timecfginfos) {
        ci->timecfginfos->updateTimeCfgFromFile(broker);
        if (ci->caches) ci->caches->SaveTimecfg(ci->timecfginfos);
    }
}
