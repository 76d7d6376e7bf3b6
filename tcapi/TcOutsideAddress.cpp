#include "tcapi/TcOutsideAddress.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "clib/Files.h"
#include "clib/Profile.h"
#include "clib/clibTime.h"
#include "skep/DirectIo.h"
#include "skep/NetHost.h"
#include "skep/SockApi.h"
#include "tcapi/TcCliModel.h"

namespace {

constexpr uint16_t kRequest = 4072;
constexpr int kHead = 16;
constexpr int kBodyRoom = 32804;  // a body of at most 32803 bytes and a terminator
constexpr int kDeadlineMs = 8000;
constexpr int kIdleSeconds = 2;
constexpr uint16_t kFormAddressPort = 56;
constexpr uint16_t kFormAddress = 34;

uint16_t Word(const BYTE* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// The quote host "connect.cfg" names instead of a host that is not public; false when it names none.
bool ConfiguredHost(const char* folder, std::string* host, uint16_t* port) {
    char dir[260] = {};
    if (folder)
        std::snprintf(dir, sizeof(dir), "%s", folder);
    else
        clibGetModuleDirectory(nullptr, dir, sizeof(dir));
    std::string file = dir;
    if (!file.empty() && file.back() != '/') file += '/';
    file += "connect.cfg";
    const int count = static_cast<int>(GetPrivateProfileInt("HQHOST", "HostNum", 0, file.c_str()));
    int pick = static_cast<int>(GetPrivateProfileInt("HQHOST", "PrimaryHost", 0, file.c_str()));
    if (pick < 0) {
        if (count < 1) return false;
        pick = std::rand() % count;
    } else if (pick >= count && count > 0) {
        pick = std::rand() % count;
    }
    if (pick < 0 || pick >= count) return false;
    char key[32], text[260] = {};
    std::snprintf(key, sizeof(key), "IPAddress%02d", pick + 1);
    GetPrivateProfileString("HQHOST", key, "", text, sizeof(text), file.c_str());
    if (!text[0]) return false;
    std::snprintf(key, sizeof(key), "Port%02d", pick + 1);
    *host = text;
    *port = static_cast<uint16_t>(GetPrivateProfileInt("HQHOST", key, 7709, file.c_str()));
    return true;
}

}  // namespace

BOOL TcQueryOutsideAddress(CTcCliModel* model, CTcClient* client, const char* host, uint16_t port, IPADDR16* address,
                           uint16_t* outPort, const char* configFolder) {
    (void)client;
    IPADDR16 found{};
    uint16_t foundPort = 0;
    if (address) *address = found;
    if (outPort) *outPort = 0;
    if (!host || !*host) return FALSE;

    CDirectIo io;
    if (model) io.SetOptions(&model->m_PeerOpt.proxy);
    io.m_nDeadline = clibGetTimeMillis() + kDeadlineMs;

    std::string target = host;
    BOOL ipv6 = FALSE;
    IPADDR16 resolved = SocketResolve(target.c_str(), TRUE, &ipv6);
    if (!clibIsPublicIPAddr(resolved)) {
        std::string configured;
        uint16_t configuredPort = 0;
        if (ConfiguredHost(configFolder, &configured, &configuredPort)) {
            target = configured;
            port = configuredPort;
            resolved = SocketResolve(target.c_str(), TRUE, &ipv6);
        }
    }

    DWORD error = 0;
    DIRECTIO_CONN conn;
    conn.hSocket = SocketCreate(ipv6 ? AF_INET6 : AF_INET, TRUE, 0, &error);
    if (conn.hSocket < 0) return FALSE;
    auto fail = [&] {
        SocketClose(conn.hSocket);
        return FALSE;
    };
    char message[260];
    if (!io.ConnectViaProxy(&conn.hSocket, target.c_str(), port, &error, message, sizeof(message))) return fail();

    const BYTE query[kHead] = {0x0C, 0, 0, 0, 0, 0, 6, 0, 6, 0, kRequest & 0xFF, kRequest >> 8, 1, 0, 0, 0};
    if (io.Send(&conn, query, kHead, io.m_nDeadline, &error) != kHead) return fail();

    BYTE head[kHead];
    if (io.Recv(&conn, head, kHead, 0, kHead, kIdleSeconds, io.m_nDeadline, &error) != kHead) return fail();
    const int length = Word(head + 12);
    if (length > kBodyRoom - 1) return fail();
    std::vector<char> body(kBodyRoom, 0);
    if (length > 0 && io.Recv(&conn, body.data(), length, 0, length, kIdleSeconds, io.m_nDeadline, &error) != length)
        return fail();

    const uint16_t form = Word(head + 14);
    if (form == kFormAddressPort) {
        const std::string text(body.data());
        const size_t comma = text.find(',');
        found = clibParseIPAddr(text.substr(0, comma).c_str());
        if (comma != std::string::npos) {
            const std::string rest = text.substr(comma + 1);
            foundPort = static_cast<uint16_t>(std::atol(rest.substr(0, rest.find(',')).c_str()));
        }
    } else if (form == kFormAddress) {
        found = clibParseIPAddr(body.data());
    } else {
        return fail();
    }
    SocketClose(conn.hSocket);
    if (address) *address = found;
    if (outPort) *outPort = foundPort;
    return TRUE;
}
