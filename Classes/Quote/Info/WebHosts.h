#pragma once
// The broker's web hosts the service and wealth panels lead to, all settings (docs/settings.md):
// the news web host, the main web host and the wealth site, the marker address the wealth pages
// navigate to when they want something of the application, and the menu's two configured texts.

#include <string>

namespace web_hosts {

std::string newsHost();      // "Hosts.news_web_host"
std::string mainHost();      // "Hosts.main_web_host"
std::string wealthHost();    // "Hosts.wealth_site"
std::string wealthMarker();  // "Hosts.wealth_marker"
// True for an http(s) address on one of the three hosts.
bool isBrokerPage(const std::string& address);
// True when the address is on the same host (and scheme) as `host`.
bool isOnHost(const std::string& address, const std::string& host);

}  // namespace web_hosts
