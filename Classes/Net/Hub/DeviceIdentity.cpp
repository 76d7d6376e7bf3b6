/*
 * Builds the semicolon-separated machine text for the trade login and works out the values that go
 * into it. The functions in device_identity take plain text or lists and return text, and of these
 * only fetchGb18030 touches the network. The EGetData methods at the end read the device, the
 * broker configuration and the hub's members, then hand the values over. GetMachinInfo starts no
 * address lookup: it copies m_strinterip, so that member has to be filled beforehand or its field
 * goes out empty. The lookup itself takes two blocking page fetches, the first only to find the
 * address of the second page.
 */
#include "Classes/Net/Hub/DeviceIdentity.h"

#include <arpa/inet.h>

#include <array>
#include <cstdio>
#include <cstring>

#include "Classes/Model/ModelBase.h"
#include "Classes/Net/Hub/EGetData.h"
#include "Classes/Net/TradeLink/RIvoduComm.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Encoding.h"
#include "platform/foundation/URLConnection.h"
#include "platform/sys/Clock.h"
#include "platform/sys/Settings.h"
#include "platform/uikit/Device.h"

namespace device_identity {

// Each part writes its own closing semicolon even when it is empty, so the positions never move.
// With all fields empty the text is "1;;;_;;.;; ;;;;".
std::string machineText(const MachineFields& f) {
    std::string out = "1;";
    for (const std::string* part : {&f.phone, &f.mac}) out += *part + ";";
    out += f.qsjc + "_" + f.compileDate + ";";
    out += f.updatetag + ";";
    out += f.fversion + "." + f.assversion + ";";
    out += f.imei + ";";
    out += f.systemName + " " + f.systemVersion + ";";
    out += f.localIps + ";";
    out += f.publicIp + ";";
    out += f.bundleName + ";";
    return out;
}

std::string localIPv4(const std::vector<sys::Interface>& all) {
    std::string out;
    for (const auto& i : all)
        for (const auto& ip : i.ipv4) {
            // Only this exact address is dropped; the comma test below looks at what was really
            // added, so a skipped entry leaves no stray comma.
            if (ip == "127.0.0.1") continue;
            if (!out.empty()) out += ",";
            out += ip;
        }
    return out;
}

// Works by fixed columns: "Mar  5 2024" has the month at 0, the day at 4 and the year at 7, giving
// "20240305". Empty text gives "0100".
std::string compileDate(std::string_view buildDate) {
    static constexpr std::array<const char*, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    int month = 1;
    for (size_t i = 0; i < kMonths.size(); ++i)
        if (buildDate.substr(0, 3) == kMonths[i]) month = static_cast<int>(i) + 1;
    // The size tests come first because substr throws when its start lies past the end of the
    // text.
    const int day = buildDate.size() > 4 ? model::intValue(buildDate.substr(4, 2)) : 0;
    const std::string year = buildDate.size() > 7 ? std::string(buildDate.substr(7, 4)) : std::string();
    char tail[24];  // room for any two ints, so the compiler sees no truncation
    std::snprintf(tail, sizeof tail, "%02i%02i", month, day);
    return year + tail;
}

std::string innerPageUrl(std::string_view page) {
    constexpr std::string_view kMarker = "iframe src=\"";
    const size_t at = page.find(kMarker);
    if (at == std::string_view::npos) return {};
    const size_t start = at + kMarker.size();
    const size_t end = page.find('"', start);
    // A page cut off inside the quotes yields nothing rather than half an address.
    if (end == std::string_view::npos) return {};
    return std::string(page.substr(start, end - start));
}

bool isAddressLiteral(std::string_view text) {
    if (text.empty() || text.size() >= INET6_ADDRSTRLEN) return false;
    // inet_pton wants terminated text, which a string_view does not promise, hence the copy; the
    // length test above keeps it short.
    const std::string s(text);
    in6_addr v6{};
    in_addr v4{};
    return ::inet_pton(AF_INET, s.c_str(), &v4) == 1 || ::inet_pton(AF_INET6, s.c_str(), &v6) == 1;
}

// The page has to be decoded already, because the marker would not match raw GB18030 bytes.
std::string reportedAddress(std::string_view page) {
    constexpr std::string_view kMarker = "您的IP是：[";
    const size_t at = page.find(kMarker);
    if (at == std::string_view::npos) return {};
    const size_t start = at + kMarker.size();
    const size_t end = page.find(']', start);
    if (end == std::string_view::npos) return {};
    const std::string_view address = page.substr(start, end - start);
    return isAddressLiteral(address) ? std::string(address) : std::string();
}

std::string fetchGb18030(const std::string& url, double timeoutSeconds) {
    auto address = ns::URL::parse(url);
    if (!address) return {};
    ns::URLRequest request(*address, ns::CachePolicy::IgnoringLocalCache, timeoutSeconds);
    const ns::SyncResult result = ns::sendSynchronousRequest(request);
    // A failed request, a missing result and an empty data pointer all end as "", the one failure
    // sign the callers test for.
    if (result.error || !result.data || !*result.data) return {};
    return ns::decode((*result.data)->view(), ns::Encoding::GB18030).value_or("");
}

}  // namespace device_identity

// ---- the hub's side -------------------------------------------------------------------------------

std::string EGetData::GetMachinInfo() {
    device_identity::MachineFields f;
    const auto& device = ui::Device::current();
    const double version = device.systemVersionNumber();
    f.phone = m_strphone ? *m_strphone : "";
    // The hardware address comes from the trade link and only below system version 7; otherwise
    // the field stays empty but keeps its place.
    if (version < 7.0 && m_tradeComm) f.mac = m_tradeComm->m_macsstr;
    auto config = brokerConfig();
    // Without a broker configuration the text carries "QOR" and version "3.14", with an empty
    // updatetag.
    f.qsjc = config ? model::describe(config->qsjc) : "QOR";
    f.compileDate = GetCompileDate();
    f.updatetag = config ? model::describe(config->updatetag) : "";
    f.fversion = config ? model::describe(config->fversion) : "3";
    f.assversion = config ? model::describe(config->assversion) : "14";
    // The vendor identifier exists from system version 6 on.
    if (version >= 6.0) f.imei = GetIMEI();
    f.systemName = device.systemName();
    f.systemVersion = device.systemVersion();
    f.localIps = getip();
    f.publicIp = m_strinterip ? *m_strinterip : "";
    f.bundleName = ns::Bundle::main().infoDictionary()->objectForKey("CFBundleName").stringValue();
    m_machinfo = device_identity::machineText(f);
    return *m_machinfo;
}

std::string EGetData::getip() { return device_identity::localIPv4(sys::interfaces()); }

std::string EGetData::GetIpUrl() {
    const std::string start = sys::Settings::shared().text("Hosts.public_ip_service", "");
    // An empty setting switches the lookup off: no request is made and GetInterNetIp returns "" as
    // well.
    if (start.empty()) return {};
    return device_identity::innerPageUrl(device_identity::fetchGb18030(start, 8));
}

std::string EGetData::GetInterNetIp() {
    const std::string inner = GetIpUrl();
    if (inner.empty()) return {};
    return device_identity::reportedAddress(device_identity::fetchGb18030(inner, 8));
}

std::string EGetData::GetIMEI() { return ui::Device::current().identifierForVendor(); }

std::string EGetData::GetCompileDate() { return device_identity::compileDate(sys::buildDate()); }
