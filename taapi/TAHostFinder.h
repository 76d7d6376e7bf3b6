// The host finder and the redirect query.
//
// CTAHostFinder probes the hosts of a cluster in parallel (one site finder probe per host): each
// probe sends the client family's balance request in a probe head and reads the host's load from
// the answer; the search picks the host with the lowest metric of load, delays and weight factor.
// QueryHostRedirect asks one host, over the engine's proxy chain, which address and port the
// client should use instead (request 4072); a host name that resolves to no public address is
// first replaced from the fallback list "connect.cfg".
#pragma once

#include <cstdint>
#include <string>

#include "clib/IPAddr.h"
#include "skep/SiteFinder.h"
#include "taapi/TAFamily.h"

class CTAClient;
class CTACluster;
class CTAEngine;
struct CTAEngineConfig;

class CTAHostFinder : public CSiteFinder, public CTAFamily {
public:
    // A probe head, option area and body, and the answer read back into the same room.
    static constexpr int kProbeBuffer = 16 * 1024;

    CTAHostFinder();
    ~CTAHostFinder() override;

    // Binds the finder to the engine's proxy settings and adds one site per host of the cluster
    // (the client's cluster without one), in list order. The finder holds a client reference
    // until it is destroyed, since probes left over from a search still call the client.
    void Init(CTAEngine* engine, CTAClient* client, const CTACluster* hosts = nullptr);

    void Destroy() override;
    int WantAckNum() override { return AckNumFor(m_nSiteNum); }
    int SendProbe(const IPADDR16& local, const BYTE mac[6], FINDINFO* info) override;
    uint32_t Metric(const SITEINFO& site, const FINDINFO& info) override;
    int Send(DIRECTIO_CONN* conn, const void* data, int length, DWORD* error) override;
    int RecvAnswer(DIRECTIO_CONN* conn, void* buffer, int size, DWORD* error) override;
    using CDirectIo::Send;

    // n for up to 2 sites, 2n/3 up to 7, n/2 up to 17, n/3 up to 56, else 18.
    static int AckNumFor(int sites);
    // Load L = CUR x 100 / MAX (0 without MAX); delay D = DELAY + BE-DELAY less the allowed delay
    // (weight bits 8-15); base 3L + 7D/10 from a load of 91, else L + 9D/10 up to D 80, else
    // 2L + 8D/10; then less the bonus (bits 0-7) and the penalty (bits 16-23), each at most 100%.
    static uint32_t MetricOf(uint32_t weight, uint32_t current, uint32_t maximum, uint32_t delay, uint32_t backDelay);
    // The engine's proxy chain on a direct connection object.
    static void ApplyProxy(CDirectIo& io, const CTAEngineConfig& config);

private:
    CTAEngine* m_pEngine = nullptr;
    CTAClient* m_pClient = nullptr;
};

// The "HQHOST" entry of a "connect.cfg" file: "PrimaryHost" when it names one of the "HostNum"
// entries, a random one when it does not, none without entries. False when nothing is chosen.
bool TAReadConnectCfg(const std::string& file, std::string* host, uint16_t* port);
// The fallback list beside the program.
std::string TAConnectCfgPath();

// FALSE for every failure (no log line); the answer fills address and port.
BOOL QueryHostRedirect(CTAEngine* engine, CTAClient* client, const char* host, uint16_t port, IPADDR16* address,
                       uint16_t* outPort);
// The same query on a connection object whose proxy chain is set, with the "connect.cfg" file to
// fall back on for a host that is not public (the TC library asks it for its own clients).
BOOL TAQueryOutsideAddress(CDirectIo& io, const char* host, uint16_t port, const std::string& cfgFile,
                           IPADDR16* address, uint16_t* outPort);
