/*
 * Hosts the trade pages in two stacked web views and connects their scripts to the trade link.
 * loadHtml picks a page by kind; a page's "js-frame" address reaches shouldStartLoad, which hands
 * it to one of three handlers; storeRequest numbers a request and records who asked; OnReceiveData
 * finds that record by the number and runs the answer as a script. The counters and webdict live
 * in ClientInfo, are guarded by indexlock and are split into two number ranges by bfullflag.
 * loadHtml has to run before bridge calls are accepted, since it sets the package folder they are
 * checked against.
 */
#include "Classes/Views/Web/RIvoduWebView.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "Classes/Model/ClientInfo.h"
#include "Classes/Model/GdInfo.h"
#include "Classes/Model/LoginInfo.h"
#include "Classes/Model/ModelPaths.h"
#include "Classes/Model/QsConfig.h"
#include "Classes/Model/SavedInfos.h"
#include "Classes/Model/Tables/Tradeccf.h"
#include "Classes/Model/localCache.h"
#include "Classes/Net/Hub/EGetData.h"
#include "Classes/Net/TradeLink/ParseRecv.h"
#include "Classes/Net/TradeLink/TradeSenders.h"
#include "Classes/Views/Host/SystemMenuDelegate.h"
#include "Classes/Views/Popups/PopupKit.h"
#include "Classes/Views/Web/PageBridge.h"
#include "Classes/Views/Web/TradePages.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/JSON.h"
#include "platform/foundation/MD5.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Strings.h"
#include "platform/foundation/ZipArchive.h"
#include "platform/sys/Settings.h"
#include "platform/uikit/AlertView.h"

namespace {

constexpr const char* kDevice = "415-795-674-531";
// Used both to look inside the zip and to find the unpacked page on disk, so the package must
// unpack with this same relative path.
constexpr const char* kIndexEntry = "mobile_wt/index.html";

// Returns void so that a void function can report and leave in one statement, as in `return
// refuse(...)`.
void refuse(const char* why) { std::fprintf(stderr, "qor: trade page: %s\n", why); }

std::string siteAddress(const char* setting, const std::string& pathAndQuery) {
    // The path passed in begins with its own slash, so all trailing slashes of the base are
    // dropped and exactly one is left between the two.
    std::string base = sys::Settings::shared().text(setting, "http://127.0.0.1:27180");
    while (!base.empty() && base.back() == '/') base.pop_back();
    return base + pathAndQuery;
}

// Encoded because it is placed inside a query string, where a plain "&" or "=" would start another
// parameter. A missing value gives an empty text.
std::string khh(const ClientInfo& client) { return ns::str::percentEncode(client.m_zjzh.value_or("")); }

}  // namespace

std::shared_ptr<RIvoduWebView> RIvoduWebView::make(const cg::Rect& frame, bool fullflag) {
    auto view = ui::make<RIvoduWebView>(frame, fullflag);
    // Both web views report to the same delegate, so shouldStartLoad relies on its `view` argument
    // to tell which page is calling.
    auto delegate = std::static_pointer_cast<ui::WebViewDelegate>(view);
    view->WebView->delegate = delegate;
    view->WebView1->delegate = delegate;
    webpanels::installScriptPanels();
    return view;
}

RIvoduWebView::RIvoduWebView(const cg::Rect& frame, bool fullflag) : ui::View(frame), bfullflag(fullflag) {
    const cg::Rect inside(0, 0, frame.size.width, frame.size.height);
    WebView = ui::make<ui::WebView>(inside);
    WebView1 = ui::make<ui::WebView>(inside);
    // The second view lies on top of the first, so it has to be transparent until
    // InitSafari(false) brings it forward.
    WebView1->setAlpha(0);
    addSubview(WebView);
    addSubview(WebView1);
    progressInd = ui::make<ui::ActivityIndicatorView>(ui::ActivityIndicatorView::Style::Gray);
    progressInd->setFrame(cg::Rect(0, 0, 40, 40));
    progressInd->sizeToFit();
    progressInd->setAutoresizingMask(45);
    // startanimate looks the indicator up by this tag to learn whether it has already been added;
    // it is not a subview yet.
    progressInd->setTag(1);
}

// Each qsjc has its own folder. The name goes through safeFileName because it comes from
// configuration and becomes a path component.
std::string RIvoduWebView::packageFolder(const std::string& qsjc) {
    return model::homeDirectory() + "/Library/Caches/dazoved/" + model::safeFileName(qsjc) + "/qorTradehtml";
}

std::string RIvoduWebView::indexPage(const std::string& qsjc) { return packageFolder(qsjc) + "/" + kIndexEntry; }

// The common gate of this class: null means no hub, no trade login or no client data. A caller
// that gets a hub may use clientinfos without checking it again.
std::shared_ptr<EGetData> RIvoduWebView::loggedInHub() const {
    auto hub = eGetData.lock();
    if (!hub || !hub->tradeLoginFlag || !hub->clientinfos) return nullptr;
    return hub;
}

// ---- pages -------------------------------------------------------------------------------------

void RIvoduWebView::loadHtml(int32_t kind) {
    auto hub = loggedInHub();
    if (!hub) return;
    ClientInfo& client = *hub->clientinfos;
    {
        std::lock_guard<std::mutex> lock(indexlock);
        if (bfullflag)
            client.nstartwebindex = client.nwebindex;
        else
            client.nstartwebindex2 = client.nwebindex2;
    }
    if (!client.qsconfigs || client.qsconfigs->jyconfigs.empty() || !client.qsconfigs->jyconfigs[0]) return;
    // storeRequest reads m_page to decide whether a request may move money, so it is set before
    // the page can send one.
    m_page = kind == 1 ? 0 : kind;
    // fromPackage refuses calls while m_qsjc is empty, so it has to be known before the index page
    // runs its scripts.
    m_qsjc = client.qsconfigs->jyconfigs[0]->qsjc.value_or("");
    const std::string folder = packageFolder(m_qsjc);
    if (kind == 0) {
        // Loading the index after a trade login: a new login gets its password guesses back.
        m_passwordMisses = 0;
        // The package is checked once per view, and before the index page is requested below, so
        // that the page comes from the updated folder.
        if (!m_binitflag) {
            m_binitflag = true;
            std::error_code ec;
            std::filesystem::create_directories(folder, ec);
            const std::optional<std::string> package = ns::Bundle::main().pathForResource("mobile_wt", "zip");
            if (package && IsNeedUpdateZip(*package)) unpackPackage(*package, folder);
        }
    }
    if (kind == 0 || kind == 1) {
        WebView->loadRequest(ns::URLRequest(ns::URL::fileURL(indexPage(m_qsjc))));
        return;
    }
    if (const std::optional<std::string> page = tradepages::pageText(kind)) {
        InitSafari(true);
        // The script runs in whatever the first view holds, so this depends on an index page
        // loaded earlier by kind 0 or 1.
        WebView->stringByEvaluatingJavaScript("Get_Src(" + pagebridge::jsString(*page) + ")");
        return;
    }
    if (kind == 7323) {
        InitSafari(false);
        startanimate();
        // Stored as the view's own request, with frame and function both 338. OnReceiveData
        // recognises that pair and passes the answer to openAccountService, and no page script is
        // run.
        const int16_t index = storeRequest(client, 338, 338, 338, true, nullptr);
        hub->tradeSenders().sendWebReq(index, static_cast<int16_t>(windindex), hub->inputSave->sessionID,
                                       "FuncID=338&F113=0");
        return;
    }
    if (kind == 7324 || kind == 7325) {
        InitSafari(false);
        // These addresses are not files of the package, so a bridge call made by such a page is
        // refused by fromPackage.
        std::string query = kind == 7324 ? "/mobilewj/index.html?btype=4&stype=6&op=1&showtitle=false&s=2&khh=" + khh(client) + "&r_rul="
                                         : "/mobilewj/index.html?btype=4&stype=1&op=1&showtitle=false&s=2&khh=" + khh(client) +
                                               "&zhlb=" + std::to_string(client.m_nkhtype) + "&r_rul=";
        if (auto url = ns::URL::parse(siteAddress(kQuestionnaireSetting, query)))
            WebView1->loadRequest(ns::URLRequest(*url));
        return;
    }
    // A function without a page shows an empty one.
    WebView->loadHTMLString("");
}

// Compares the MD5 of the whole package with the remembered one. It also has a side effect: a new
// digest is stored in memory at once, so a second call with the same package returns false.
// Writing it to the cache is left to unpackPackage.
bool RIvoduWebView::IsNeedUpdateZip(const std::string& packagePath) {
    std::ifstream in(packagePath, std::ios::binary);
    // An unreadable or empty package counts as new, so that unpackPackage gets to report the
    // problem.
    if (!in) return true;
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.empty()) return true;
    const std::string digest = ns::hexString(ns::md5(bytes), true);
    auto hub = eGetData.lock();
    if (!hub || !hub->clientinfos) return true;
    auto& md5 = hub->clientinfos->md5infos;
    if (md5 && md5->mobilewtmd5 && *md5->mobilewtmd5 == digest) return false;
    if (!md5) md5 = std::make_shared<Md5Info>();
    md5->mobilewtmd5 = digest;
    return true;
}

// The digest is saved last, after a complete unpacking. Each earlier return skips the save, so a
// failed attempt is not written to the cache as done.
void RIvoduWebView::unpackPackage(const std::string& package, const std::string& folder) {
    ns::ZipArchive zip;
    if (!zip.open(package)) return refuse("the page package cannot be opened");
    // A package without its index page would leave the trade pages blank; the old pages stay.
    if (!zip.locate(kIndexEntry)) return refuse("the page package holds no index page");
    if (!zip.unzipAll(folder, true)) return refuse("the page package could not be unpacked");
    auto hub = eGetData.lock();
    if (hub && hub->clientinfos && hub->clientinfos->caches) hub->clientinfos->caches->SaveMd5Info(hub->clientinfos->md5infos);
}

void RIvoduWebView::InitSafari(bool main) {
    // Read before either alpha changes. A second view that was showing is blanked, so its old
    // content is neither kept behind the first view nor seen while the next page loads.
    const bool secondShowing = WebView1->alpha() == 1;
    if (main) {
        WebView->setAlpha(1);
        if (secondShowing) {
            WebView1->setAlpha(0);
            WebView1->loadHTMLString("");
        }
    } else {
        WebView->setAlpha(0);
        if (secondShowing) WebView1->loadHTMLString("");
        WebView1->setAlpha(1);
    }
}

void RIvoduWebView::startanimate() {
    const cg::Rect b = bounds();
    ui::View* indicator = viewWithTag(1);
    // Added on first use only. The frame is computed on each start because the bounds may have
    // changed since, and the indicator is brought forward because the web views would otherwise
    // cover it.
    if (!indicator) {
        indicator = progressInd.get();
        addSubview(progressInd);
    }
    indicator->setFrame(cg::Rect(b.size.width / 2 - 20, b.size.height / 2 - 20, 20, 20));
    bringSubviewToFront(indicator);
    progressInd->startAnimating();
}

void RIvoduWebView::stopanimate() { progressInd->stopAnimating(); }

void RIvoduWebView::closePages() {
    WebView->closePage();
    WebView1->closePage();
    // Lets the next page have its Get_Dev call answered, which happens once between two closings.
    bFirst = true;
    m_page = 0;
    stopanimate();
    // What the closed pages asked is forgotten with them: an answer that lands later has no page
    // to run its script in (the script would open a new, empty one) and no account to load for.
    auto hub = eGetData.lock();
    if (!hub || !hub->clientinfos) return;
    ClientInfo& client = *hub->clientinfos;
    // Both kinds of view share one dictionary, so only entries in this view's number range are
    // removed. The hub is taken without asking for a login, which lets the clean-up work after a
    // log-out too.
    std::lock_guard<std::mutex> lock(indexlock);
    if (client.webdict)
        std::erase_if(*client.webdict,
                      [this](const auto& entry) { return entry.second && ownsIndex(entry.second->nwebindex); });
}

void RIvoduWebView::setFrame(const cg::Rect& frame) {
    ui::View::setFrame(frame);
    if (!WebView) return;
    const cg::Rect page = WebView->frame();
    // A move without a change of size needs no new layout, so the pages are not told.
    if (page.size.width == frame.size.width && page.size.height == frame.size.height) return;
    const cg::Rect inside(0, 0, frame.size.width, frame.size.height);
    WebView->setFrame(inside);
    WebView1->setFrame(inside);
    if (loggedInHub()) sendSize();
}

void RIvoduWebView::sendSize() {
    const cg::Rect page = WebView->frame();
    // A view of 320 by 400 sends {"width":"320","height":"400"} when bfullflag is set and a width
    // of 290 otherwise. Both web views are told, whichever is showing.
    char size[96];
    std::snprintf(size, sizeof size, "{\"width\":\"%.0f\",\"height\":\"%.0f\"}",
                  page.size.width - (bfullflag ? 0 : 30), page.size.height);
    const std::string script = std::string("Get_Size(") + size + ")";
    WebView->stringByEvaluatingJavaScript(script);
    WebView1->stringByEvaluatingJavaScript(script);
}

// ---- the bridge --------------------------------------------------------------------------------

bool RIvoduWebView::fromPackage(const ui::WebView& view) const {
    const auto& request = view.request();
    if (!request || !request->url.isFileURL() || m_qsjc.empty()) return false;
    namespace fs = std::filesystem;
    std::error_code ec;
    // Both paths are resolved first, so ".." steps and symbolic links cannot make an outside file
    // look like one of the package.
    const fs::path root = fs::weakly_canonical(packageFolder(m_qsjc), ec);
    if (ec) return false;
    const fs::path file = fs::weakly_canonical(request->url.path(), ec);
    if (ec) return false;
    // The added slash ends the folder name: without it a neighbour such as "qorTradehtml2" would
    // match the prefix as well.
    const std::string r = root.string() + "/", f = file.string();
    return f.rfind(r, 0) == 0;
}

// Turns the reference a delegate call supplies into the shared pointer that storeRequest keeps. A
// view other than the second one is taken for the first.
std::shared_ptr<ui::WebView> RIvoduWebView::viewOf(const ui::WebView& view) const {
    return &view == WebView1.get() ? WebView1 : WebView;
}

// A "js-frame" address is a message and never a navigation, so each path that handles one returns
// false. Other addresses load as usual, but only while logged in.
bool RIvoduWebView::shouldStartLoad(ui::WebView& view, const ns::URLRequest& request, ui::NavigationType) {
    if (!loggedInHub()) return false;
    const std::string& address = request.url.absoluteString();
    if (address.rfind("js-frame", 0) != 0) return true;
    const std::optional<pagebridge::Call> call = pagebridge::parseCall(address);
    if (!call) {
        refuse("a malformed bridge call was ignored");
        return false;
    }
    if (!fromPackage(view)) {
        refuse("a bridge call from a page outside the page package was refused");
        return false;
    }
    const std::string& function = call->function;
    // The function text selects the handler: three names go to handleCall2, 99999 to handleCall3,
    // and the rest are treated as numbers. The first two handlers take the arguments as plain
    // text, so JSON is parsed only for the last.
    if (function == "Openurl" || function == "YZZZ" || function == "changefxcp") {
        handleCall2(call->name, call->callbackId, call->frameId, function, call->arguments);
    } else if (model::intValue(function) == 99999) {
        handleCall3(call->name, call->callbackId, call->frameId, 99999, call->arguments);
    } else {
        ns::Value args{ns::Array::make()};
        if (!call->arguments.empty()) {
            std::optional<ns::Value> parsed = ns::JSON::parse(call->arguments);
            // Only Get_Ret reads the arguments, and requestText expects an array, so other calls
            // may carry another JSON value.
            if (!parsed || (!parsed->array() && call->name == "Get_Ret")) {
                refuse("a bridge call with malformed arguments was ignored");
                return false;
            }
            args = *parsed;
        }
        handleCall(call->name, call->callbackId, call->frameId, model::intValue(function), args, view);
    }
    return false;
}

// Get_Ret is the one call that goes to the server, and its answer returns later to the view that
// asked. The script replies of the others run at once, in the first view except for Get_Size,
// which tells both.
void RIvoduWebView::handleCall(const std::string& name, int32_t callbackId, int32_t frameId, int32_t funcId,
                               const ns::Value& args, ui::WebView& destview) {
    auto hub = loggedInHub();
    if (!hub) return;
    ClientInfo& client = *hub->clientinfos;
    if (name == "Get_Dev") {
        if (!bFirst) return;
        bFirst = false;
        WebView->stringByEvaluatingJavaScript(std::string("Get_Dev(\"") + kDevice + "\")");
    } else if (name == "Get_Src") {
        WebView->stringByEvaluatingJavaScript(
            "Get_Src(" + pagebridge::jsString(sys::Settings::shared().text(kPublicHostSetting, "127.0.0.1")) + ")");
    } else if (name == "Get_Ret") {
        // Checked before a number is taken, so a refused request uses up no index and leaves no
        // record. Answered requests leave the count through forget.
        if (pendingRequests(client) >= kMaxPending) return refuse("a page sent too many requests; one was dropped");
        const std::string text = pagebridge::requestText(funcId, args);
        const int16_t index = storeRequest(client, funcId, callbackId, frameId, false, viewOf(destview));
        hub->tradeSenders().sendWebReq(index, static_cast<int16_t>(windindex), hub->inputSave->sessionID, text);
    } else if (name == "Get_Gddm") {
        std::string accounts;
        if (client.gdinfos && client.gdinfos->gddms) {
            const auto& list = *client.gdinfos->gddms;
            for (size_t i = 0; i < list.size(); ++i) {
                if (!list[i]) continue;
                // Two accounts with wttype 0 and 1 and codes "A1" and "B2" give "0-A1|1-B2".
                accounts += std::to_string(list[i]->wttype) + "-" + list[i]->gddm.value_or("") +
                            (i + 1 < list.size() ? "|" : "");
            }
        }
        WebView->stringByEvaluatingJavaScript("Frame_Gddm(" + pagebridge::jsString(accounts) + ")");
    } else if (name == "Get_Khh") {
        WebView->stringByEvaluatingJavaScript("Get_Khh(" + pagebridge::jsString(client.m_zjzh.value_or("")) + ")");
    } else if (name == "Get_Hidden") {
        if (auto host = myDelegate.lock()) host->showCell(158);
    } else if (name == "Get_Exit") {
        if (hub->multizhlogin) hub->multizhlogin->DelAllLoginZh();
        if (auto system = systemDelegate.lock()) system->showSystemFunc(2);
    } else if (name == "Get_Size") {
        sendSize();
    } else if (name == "Get_Wtfs") {
        WebView->stringByEvaluatingJavaScript("Get_Wtfs(\"8\")");
    }
}

void RIvoduWebView::handleCall2(const std::string& name, int32_t, int32_t, const std::string& funcId,
                                const std::string& args) {
    auto hub = loggedInHub();
    if (!hub || name != "Get_Ret") return;
    if (funcId == "Openurl") {
        const std::optional<ns::URL> url = ns::URL::parse(args);
        // Only web addresses get as far as the confirmation; a file address or another scheme is
        // turned away here.
        if (!url || (url->scheme() != "http" && url->scheme() != "https"))
            return refuse("a page asked to open an address that is not a web page");
        popup::confirmOpenURL(args);
    } else if (funcId == "YZZZ") {
        // Stored before the cell is shown, so the amount text is in place when the host switches.
        hub->clientinfos->strttlzzje = args;
        if (auto host = myDelegate.lock()) host->showCell(198);
    } else if (funcId == "changefxcp") {
        if (auto host = myDelegate.lock()) host->showCell(209);
    }
}

// Answers a password check with 0 for a match and 1 for anything else. An empty guess is not
// counted. Once the misses reach kPasswordGuesses, even the right password gets 1, and the page is
// not told why; loading kind 0 starts the count again.
void RIvoduWebView::handleCall3(const std::string& name, int32_t, int32_t frameId, int32_t funcId,
                                const std::string& args) {
    auto hub = loggedInHub();
    if (!hub || name != "Get_Ret" || funcId != 99999) return;
    int flag = 1;
    if (!args.empty() && m_passwordMisses < kPasswordGuesses) {
        if (hub->GetJymmString().equals(args)) {
            flag = 0;
        } else {
            ++m_passwordMisses;
        }
    }
    // The arguments have the same order as in OnReceiveData: frame, function, result flag, data. A
    // match for frame 3 sends Get_Ret(3,99999,0,[]).
    WebView->stringByEvaluatingJavaScript("Get_Ret(" + std::to_string(frameId) + ",99999," + std::to_string(flag) + ",[])");
}

// ---- requests and answers ----------------------------------------------------------------------

int16_t RIvoduWebView::storeRequest(ClientInfo& client, int32_t funcId, int32_t callbackId, int32_t frameId,
                                    bool self, const std::shared_ptr<ui::WebView>& destview) {
    // One lock covers both taking the number and filing the record, so two requests cannot get the
    // same index. The mutex is not recursive: forget and pendingRequests must not be called while
    // it is held.
    std::lock_guard<std::mutex> lock(indexlock);
    const int16_t base = bfullflag ? 2000 : 4000;
    int16_t& counter = bfullflag ? client.nwebindex : client.nwebindex2;
    auto info = std::make_shared<webinfo>();
    info->nwebindex = counter;
    info->nfuncid = funcId;
    info->ncallbackid = callbackId;
    info->nfmid = frameId;
    info->bselffunc = self;
    // Decided when the request is sent, because m_page may have changed by the time the answer
    // arrives.
    info->bmovesmoney = !self && !tradepages::isQueryPage(m_page);
    info->destview = destview;
    // Numbers run from base to base + 1995, which is 2000 to 3995 or 4000 to 5995, so the two
    // kinds of view never share one. After 3995 the counter reaches 3996 and goes back to 2000.
    if (++counter >= base + 1996) {
        counter = base;
        // The indexes start again below the start index: without lowering it every answer of the
        // page would be taken for a stale one and dropped.
        (bfullflag ? client.nstartwebindex : client.nstartwebindex2) = base;
    }
    if (!client.webdict) client.webdict = std::make_shared<std::unordered_map<std::string, std::shared_ptr<webinfo>>>();
    (*client.webdict)[std::to_string(info->nwebindex)] = info;
    return info->nwebindex;
}

// Counts the unanswered requests of this view's pages. The view's own requests and those in the
// other number range are left out, so neither uses up the pages' limit.
size_t RIvoduWebView::pendingRequests(const ClientInfo& client) const {
    std::lock_guard<std::mutex> lock(indexlock);
    if (!client.webdict) return 0;
    size_t n = 0;
    for (const auto& [key, info] : *client.webdict)
        if (info && !info->bselffunc && ownsIndex(info->nwebindex)) ++n;
    return n;
}

// Takes no lock, so it can be called from code that already holds indexlock. The bounds must match
// the wrap-around in storeRequest.
bool RIvoduWebView::ownsIndex(int32_t webIndex) const {
    const int32_t base = bfullflag ? 2000 : 4000;
    return webIndex >= base && webIndex < base + 1996;
}

void RIvoduWebView::forget(ClientInfo& client, int32_t webIndex) {
    std::lock_guard<std::mutex> lock(indexlock);
    if (client.webdict) client.webdict->erase(std::to_string(webIndex));
}

// `kind` is the number storeRequest gave out. It is sorted in order: stale, unknown, the view's
// own request, and last a page's request, whose answer is run as a script.
bool RIvoduWebView::OnReceiveData(int32_t kind, const std::shared_ptr<ParseRecv>& parser) {
    auto hub = loggedInHub();
    if (!hub || !parser) return true;
    ClientInfo& client = *hub->clientinfos;
    int32_t start;
    {
        std::lock_guard<std::mutex> lock(indexlock);
        start = bfullflag ? client.nstartwebindex : client.nstartwebindex2;
    }
    // A shared copy of the record, so it stays valid for afterAnswer once forget has removed it
    // from the dictionary.
    std::shared_ptr<webinfo> info;
    {
        std::lock_guard<std::mutex> lock(indexlock);
        if (client.webdict) {
            auto it = client.webdict->find(std::to_string(kind));
            if (it != client.webdict->end()) info = it->second;
        }
    }
    if (kind < start) {
        // The page is gone, but an order it sent may stand.
        forget(client, kind);
        if (info) afterAnswer(*info);
        return true;
    }
    // An answer no page awaits (its page closed at a log-out) touches nothing.
    if (!info) return true;
    if (!parser->IsTimeOut()) hub->SetSessionID(parser->sessionID);
    if (info->bselffunc) {
        stopanimate();
        // Only the account service request carries this pair. On success field 1264 of the first
        // row is the token for the next page; on failure the second view stays as it is and an
        // alert is shown.
        if (info->nfmid == 338 && info->nfuncid == 338) {
            if (parser->bsucflag)
                openAccountService(parser->getFieldData(0, 1264));
            else
                popup::showAlert(parser->psErrorData);
        }
        return true;
    }
    const std::string text = pagebridge::answerText(*parser);
    const auto dest = info->destview.lock();
    // A destination that has expired falls back to the first view. The extra test of WebView1
    // keeps two null pointers from counting as a match.
    ui::WebView& page = dest.get() == WebView1.get() && WebView1 ? *WebView1 : *WebView;
    page.stringByEvaluatingJavaScript("Get_Ret(" + std::to_string(info->nfmid) + "," + std::to_string(info->nfuncid) +
                                      "," + (parser->bsucflag ? "0" : "1") + "," + text + ")");
    forget(client, kind);
    afterAnswer(*info);
    return true;
}

// Called for stale, failed and successful answers alike, since a request from a page that is not a
// query page may have changed the balance in any of these cases.
void RIvoduWebView::afterAnswer(const webinfo& info) {
    if (!info.bmovesmoney) return;
    if (auto host = myDelegate.lock()) host->showrmbzc();
}

void RIvoduWebView::openAccountService(const std::string& token) {
    auto hub = loggedInHub();
    if (!hub) return;
    // Loads into the second view, which loadHtml brought forward when it sent the request. The
    // token is encoded so that its characters cannot break up the query.
    const std::string query = "/enet/mobileapp/bizfunc?id=310&s=2&showtitle=false&khh=" + khh(*hub->clientinfos) +
                              "&ssolp=" + ns::str::percentEncode(token);
    if (auto url = ns::URL::parse(siteAddress(kAccountServiceSetting, query))) WebView1->loadRequest(ns::URLRequest(*url));
}

// ---- script panels -----------------------------------------------------------------------------

namespace webpanels {

// Turns each line end, real or written out as an escape, into a single CR. CR LF is matched as a
// pair and gives one CR, and a CR standing alone is copied as it is.
std::string panelText(std::string_view message) {
    // One pass, the first end that matches taken at each place, as a person reads them.
    constexpr std::string_view kEnds[] = {"\r\n", "\\r\\n", "\\n", "\n"};
    std::string out;
    out.reserve(message.size());
    for (size_t at = 0; at < message.size();) {
        const auto end = std::find_if(std::begin(kEnds), std::end(kEnds),
                                      [&](std::string_view e) { return message.substr(at).starts_with(e); });
        if (end == std::end(kEnds)) {
            out += message[at++];
        } else {
            out += '\r';
            at += end->size();
        }
    }
    return out;
}

void installScriptPanels() {
    // The hooks belong to the WebView class and not to one view, so installing them once serves
    // all views, however many make creates.
    static bool installed = false;
    if (installed) return;
    installed = true;
    // Returns as soon as the panel is shown, so the page's script is not held up until the user
    // closes it.
    ui::WebView::setScriptAlertHook([](ui::WebView&, const std::string& message) {
        auto alert = ui::make<ui::AlertView>(popup::kAlertTitle, panelText(message), std::weak_ptr<ui::AlertViewDelegate>{},
                                             "", std::vector<std::string>{"确定"});
        alert->setTag(1);
        alert->show();
    });
    ui::WebView::setScriptConfirmHook([](ui::WebView&, const std::string& message) {
        auto alert = ui::make<ui::AlertView>(popup::kAlertTitle, panelText(message) + std::string(13, '\r'),
                                             std::weak_ptr<ui::AlertViewDelegate>{}, "",
                                             std::vector<std::string>{"确定", "取消"});
        alert->setTag(2);
        alert->show();
        // The page's script waits for the answer; the main loop keeps serving meanwhile.
        ns::RunLoop& loop = ns::RunLoop::main();
        while (alert->visible()) loop.runUntil(loop.dateOfLoopTime(loop.loopTime() + 0.01));
        // Index 0 is "确定", the first button in the list; any other result tells the script no.
        return alert->answeredIndex() == 0;
    });
}

}  // namespace webpanels
