/*
 * Builds the path of the config file and the proxy options, then leaves the asking to
 * TAQueryOutsideAddress; the caller's outputs receive its result after success.
 */
#include "tcapi/TcOutsideAddress.h"

#include <string>

#include "clib/Files.h"
#include "skep/DirectIo.h"
#include "taapi/TAHostFinder.h"
#include "tcapi/TcCliModel.h"

BOOL TcQueryOutsideAddress(CTcCliModel* model, CTcClient* client, const char* host, uint16_t port, IPADDR16* address,
                           uint16_t* outPort, const char* configFolder) {
    (void)client;
    IPADDR16 found{};
    uint16_t foundPort = 0;
    // Both outputs are zeroed before the first check, so an early FALSE leaves no stale values;
    // either pointer may be NULL.
    if (address) *address = found;
    if (outPort) *outPort = 0;
    if (!host || !*host) return FALSE;
    CDirectIo io;
    if (model) io.SetOptions(&model->m_PeerOpt.proxy);
    std::string cfg = TAConnectCfgPath();
    if (configFolder) {
        cfg = configFolder;
        if (!cfg.empty() && cfg.back() != '/') cfg += '/';
        cfg += "connect.cfg";
    }
    if (!TAQueryOutsideAddress(io, host, port, cfg, &found, &foundPort)) return FALSE;
    if (address) *address = found;
    if (outPort) *outPort = foundPort;
    return TRUE;
}
