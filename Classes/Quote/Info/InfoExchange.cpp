/*
 * Supplies the blocking requests of the information screens as replaceable functions and builds
 * the web server's addresses from one setting. Each closure holds the hub weakly and locks it anew
 * on every call, so a request that outlives the hub comes back failed or empty instead of keeping
 * the hub alive. The server setting is read again at each use.
 */
#include "Classes/Quote/Info/InfoExchange.h"

#include "Classes/Net/QuoteLink/EComm.h"
#include "Classes/Quote/Info/OutsideLink.h"
#include "platform/foundation/Thread.h"
#include "platform/foundation/URL.h"
#include "platform/sys/Settings.h"

namespace {

std::string infoServer() {
    // Trailing slashes go first, so a path starting with "/" joins without a doubled one, and a
    // setting of slashes alone counts as unset and gets no scheme.
    std::string server = sys::Settings::shared().text("Hosts.info_server", "");
    while (!server.empty() && server.back() == '/') server.pop_back();
    if (!server.empty() && server.find("://") == std::string::npos) server = "http://" + server;
    return server;
}

}  // namespace

InfoExchange InfoExchange::over(const std::weak_ptr<EGetData>& hub) {
    InfoExchange e;
    e.exchange = [hub](const std::vector<uint8_t>& body, int16_t reqNo) {
        auto h = hub.lock();
        // The local h keeps the hub alive for the whole blocking exchange.
        const auto comm = h ? h->g_pEComm() : nullptr;
        if (!comm) {
            HqResultData failed;
            failed.resultStat = -2;
            return failed;
        }
        return comm->sendIt(body, reqNo, kInfoServerPort, static_cast<uint16_t>(body.size()), EGetData::GetZxBtTarget());
    };
    e.linkPage = [hub](const std::string& address) {
        std::vector<InfoUnit> links;
        if (auto h = hub.lock()) h->getInformationTitleData(address, links);
        return links;
    };
    e.minePage = [hub](const std::string& code, int32_t infoType) {
        auto result = ns::Dictionary::make();
        // The notes' address is made of the server's host and port alone.
        std::string server = sys::Settings::shared().text("Hosts.info_server", "");
        // Erasing through the three characters of "://" leaves what follows the scheme; a setting
        // without a scheme is used as it stands.
        if (const auto scheme = server.find("://"); scheme != std::string::npos) server.erase(0, scheme + 3);
        while (!server.empty() && server.back() == '/') server.pop_back();
        auto h = hub.lock();
        // Without a hub or server the caller still gets a dictionary, just an empty one.
        if (h && !server.empty()) h->getMineInfo(code, infoType, *result, server);
        return result;
    };
    // Nobody joins the detached thread, so the work must own or weakly hold everything it
    // captures.
    e.spawn = [](const std::string& name, std::function<void()> work) { ns::Thread::detach(name, std::move(work)); };
    return e;
}

std::string InfoExchange::pageAddress(const std::string& path) {
    const std::string server = infoServer();
    return server.empty() ? std::string() : server + path;
}

bool InfoExchange::isInfoLink(const std::string& address) {
    const auto link = ns::URL::parse(address);
    const auto server = ns::URL::parse(infoServer());
    // Hosts are compared whole, so a subdomain of the server does not pass.
    return link && server && outside_link::isWebAddress(*link) && link->host() == server->host();
}
