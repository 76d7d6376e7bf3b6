// The host finder's figures and the redirect query.
//
// CTAHostFinder ranks the hosts of a cluster measured by a parallel probe: how many answers a
// search of n sites waits for, and the metric of one site from its load, its delays and its
// weight factor (lower is better). QueryHostRedirect asks one host, over the engine's proxy
// chain, which address and port the client should use instead (request 4072); a host name that
// resolves to no public address is first replaced from the fallback list "connect.cfg".
#pragma once

#include <cstdint>
#include <string>

#include "clib/IPAddr.h"

class CTAClient;
class CTAEngine;

class CTAHostFinder {
public:
    // n for up to 2 sites, 2n/3 up to 7, n/2 up to 17, n/3 up to 56, else 18.
    static int WantAckNum(int sites);
    // Load L = CUR x 100 / MAX (0 without MAX); delay D = DELAY + BE-DELAY less the allowed delay
    // (weight bits 8-15); base 3L + 7D/10 from a load of 91, else L + 9D/10 up to D 80, else
    // 2L + 8D/10; then less the bonus (bits 0-7) and the penalty (bits 16-23), each at most 100%.
    static uint32_t Metric(uint32_t weight, uint32_t current, uint32_t maximum, uint32_t delay, uint32_t backDelay);
};

// The "HQHOST" entry of a "connect.cfg" file: "PrimaryHost" when it names one of the "HostNum"
// entries, a random one when it does not, none without entries. False when nothing is chosen.
bool TAReadConnectCfg(const std::string& file, std::string* host, uint16_t* port);
// The fallback list beside the program.
std::string TAConnectCfgPath();

// FALSE for every failure (no log line); the answer fills address and port.
BOOL QueryHostRedirect(CTAEngine* engine, CTAClient* client, const char* host, uint16_t port, IPADDR16* address,
                       uint16_t* outPort);
