/*
 * Reads the web hosts from the settings at each call and decides whether an address belongs to one
 * of them by comparing parsed scheme, host and port.
 */
#include "Classes/Quote/Info/WebHosts.h"

#include "Classes/Quote/Info/OutsideLink.h"
#include "platform/foundation/URL.h"
#include "platform/sys/Settings.h"

namespace web_hosts {

namespace {
std::string host(const char* key) {
    // A key with no stored value gives an empty string, which isBrokerPage passes over.
    std::string text = sys::Settings::shared().text(key, "");
    while (!text.empty() && text.back() == '/') text.pop_back();
    return text;
}
}  // namespace

std::string newsHost() { return host("Hosts.news_web_host"); }
std::string mainHost() { return host("Hosts.main_web_host"); }
std::string wealthHost() { return host("Hosts.wealth_site"); }
std::string wealthMarker() { return sys::Settings::shared().text("Hosts.wealth_marker", ""); }

bool isOnHost(const std::string& address, const std::string& base) {
    const auto url = ns::URL::parse(address);
    const auto root = ns::URL::parse(base);
    // Whole parts are compared, so an address whose text merely begins like the base does not
    // match.
    return url && root && outside_link::isWebAddress(*url) && url->scheme() == root->scheme() &&
           url->host() == root->host() && url->port() == root->port();
}

bool isBrokerPage(const std::string& address) {
    for (const std::string& base : {newsHost(), mainHost(), wealthHost()})
        if (!base.empty() && isOnHost(address, base)) return true;
    return false;
}

}  // namespace web_hosts
