#pragma once
// The machine information text the trade login carries (field F1292) and the pieces it is made
// of: the device's local IPv4 addresses, its public address as a lookup page reports it, the
// vendor identifier, the build date. The text holds personal data (phone number, addresses,
// identifiers): the peer expects it, so it is sent, but it is never logged.
//
// The hub's methods (EGetData::GetMachinInfo and its companions) gather the values; this file
// holds the parts that can be tested without a device or a network.

#include <string>
#include <string_view>
#include <vector>

#include "platform/sys/Interfaces.h"

namespace device_identity {

// The thirteen values of the machine text, in order.
struct MachineFields {
    std::string phone, mac, qsjc, compileDate, updatetag, fversion, assversion, imei, systemName, systemVersion,
        localIps, publicIp, bundleName;
};
// "1;%@;%@;%@_%@;%@;%@.%@;%@;%@ %@;%@;%@;%@;"
std::string machineText(const MachineFields& f);

// The IPv4 addresses of the interfaces, in interface order, joined by ",", without 127.0.0.1.
std::string localIPv4(const std::vector<sys::Interface>& all);

// "Mmm dd yyyy" (day padded with a blank) as "yyyymmdd"; an unknown month counts as January.
std::string compileDate(std::string_view buildDate);

// The address after the start page's "iframe src=\"" up to the next double quote; "" without.
std::string innerPageUrl(std::string_view page);
// The address the inner page reports after "您的IP是：[" up to "]", when it is an IPv4 or IPv6
// literal; "" otherwise, so no outside text reaches the login request.
std::string reportedAddress(std::string_view page);
// Whether the text is exactly one IPv4 or IPv6 address.
bool isAddressLiteral(std::string_view text);

// A synchronous GET (cache ignored) decoded as GB18030; "" when it fails or does not decode.
std::string fetchGb18030(const std::string& url, double timeoutSeconds);

}  // namespace device_identity
