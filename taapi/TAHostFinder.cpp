/*
 * Measures the hosts of a cluster and rates their answers, and separately asks a single host for
 * an address and port. Init must come first: it takes the client, the framing values and the proxy
 * settings, and registers the hosts. A probe then travels one connection: the client builds the
 * request body, the head is completed around it, the answer is gathered and unpacked in the same
 * buffer, and the client turns it into the figures that Metric rates. The address query at the end
 * keeps no finder state and shares just the proxy set-up.
 */
#include "taapi/TAHostFinder.h"

#include <zlib.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "clib/Files.h"
#include "clib/Profile.h"
#include "clib/clibTime.h"
#include "skep/DirectIo.h"
#include "skep/NetHost.h"
#include "skep/SockApi.h"
#include "taapi/TAClient.h"
#include "taapi/TACluster.h"
#include "taapi/TAEngine.h"
#include "taapi/TAPrintLog.h"

namespace {

constexpr uint16_t kRedirectRequest = 4072;
constexpr int kRedirectMaxBody = 32804;
// Covers the address query as a whole, from resolving the name to the last byte of the reply, not
// each step.
constexpr int kDeadlineMs = 8000;
// The SKEP model's site-factor option; this build has no setting that changes it.
constexpr int32_t kModelSiteFactor = 1;
constexpr DWORD kProbeUnpackError = 21019;
constexpr DWORD kProbeUnsupported = 21000;

void SetStatus(FINDINFO* info, DWORD code, const char* format, ...) __attribute__((format(printf, 3, 4)));
// Stores the code and a formatted text that is cut to the size of szStatus. The attribute on the
// declaration lets the compiler check the arguments against the format.
void SetStatus(FINDINFO* info, DWORD code, const char* format, ...) {
    info->nErrno = static_cast<int32_t>(code);
    va_list args;
    va_start(args, format);
    std::vsnprintf(info->szStatus, sizeof(info->szStatus), format, args);
    va_end(args);
}

// The first byte ends up highest: bytes 1 to 6 in order give 0x010203040506. The top 16 bits are
// always zero.
UINT64 MacValue(const BYTE mac[6]) {
    UINT64 value = 0;
    for (int i = 0; i < 6; ++i) value = (value << 8) | mac[i];
    return value;
}

}  // namespace

CTAHostFinder::CTAHostFinder() : CSiteFinder(nullptr) {}

// Gives back the client reference taken in Init.
CTAHostFinder::~CTAHostFinder() {
    if (m_pClient) static_cast<CSkepClient*>(m_pClient)->Release(nullptr, 0);
}

// The finder must have been created with new, and nothing may touch it after this call.
void CTAHostFinder::Destroy() { delete this; }

// Works on any CDirectIo, so the finder applies it to itself and QueryHostRedirect to a local
// object. The second proxy has no login in the configuration and is given none.
void CTAHostFinder::ApplyProxy(CDirectIo& io, const CTAEngineConfig& c) {
    io.SetProxy(c.nProxyType, c.szProxyServer, static_cast<uint16_t>(c.nProxyPort), c.bProxyAuth, c.szProxyUser,
                c.szProxyPassword);
    io.SetProxyDNS(c.bProxyDNS);
    io.SetProxyDomain(c.szProxyDomain);
    io.SetProxyExclude(c.szProxyExclude);
    io.SetSecondProxy(c.nQorProxyType, c.szQorProxyServer, static_cast<uint16_t>(c.nQorProxyPort));
}

// Takes a reference on the client but only stores the engine pointer, so the engine must outlive
// the finder's use of it. A null client drops the earlier one and adds no hosts.
void CTAHostFinder::Init(CTAEngine* engine, CTAClient* client, const CTACluster* hosts) {
    m_pEngine = engine;
    // The new client is referenced before the old one is released, so passing the same client
    // again cannot free it in between.
    if (client) static_cast<CSkepClient*>(client)->AddRef(nullptr, 0);
    if (m_pClient) static_cast<CSkepClient*>(m_pClient)->Release(nullptr, 0);
    m_pClient = client;
    if (engine) ApplyProxy(*this, engine->Config());
    if (!client) return;
    m_nFamily = client->GetFamily();
    m_nFamilyValue = client->GetFamilyValue();
    m_nHeadVersion = client->GetHeadVersion();
    const CTACluster* cluster = hosts ? hosts : client->GetCluster();
    if (!cluster) return;
    for (const CTAHost& host : cluster->m_hosts) {
        // Zero means not set, and the search goes from host to cluster to model: host 0 with
        // cluster 3 gives 3, and zeros in both give 1.
        int32_t factor = host.m_nSiteFactor;
        if (!factor) factor = cluster->m_nSiteFactor;
        if (!factor) factor = kModelSiteFactor ? kModelSiteFactor : 2;
        AddSite(host.m_strAddr, host.m_wPort, host.m_nWeightFactor, factor);
    }
}

// The share falls as n grows, and the steps are not smooth: 7 gives 4, 17 gives 8, 18 gives 6, and
// from 57 on it stays at 18. Divisions round down.
int CTAHostFinder::AckNumFor(int n) {
    if (n <= 2) return n;
    if (n <= 7) return 2 * n / 3;
    if (n <= 17) return n / 2;
    if (n <= 56) return n / 3;
    return 18;
}

// Combines load in percent with delay, then applies the discounts packed into weight. With weight
// 0, current 30 of 100 and a total delay of 50, the load is 30 and x is 5, giving 30 + 45 = 75.
uint32_t CTAHostFinder::MetricOf(uint32_t weight, uint32_t current, uint32_t maximum, uint32_t delay,
                                 uint32_t backDelay) {
    const uint32_t b0 = weight & 0xFF, b1 = (weight >> 8) & 0xFF, b2 = (weight >> 16) & 0xFF;
    // The product is widened to 64 bits, as current times 100 can pass 32 bits. A maximum of 0
    // counts as no load instead of dividing by zero.
    const uint64_t load = maximum ? static_cast<uint64_t>(current) * 100 / maximum : 0;
    uint64_t d = static_cast<uint64_t>(delay) + backDelay;
    // Takes b1 off the delay but stops at zero: a delay of 30 with b1 at 50 gives 0, where a plain
    // unsigned subtraction would wrap to a huge number.
    if (b1) d = std::max<uint64_t>(d, b1) - b1;
    const double x = static_cast<double>(d) / 10.0;
    double base;
    // A load of 91 or more is tested first, so a short delay cannot hide it: load 95 with delay 50
    // gives 285 + 35 = 320.
    if (load >= 91) base = 3.0 * static_cast<double>(load) + 7 * x;
    else if (d <= 80) base = static_cast<double>(load) + 9 * x;
    else base = 2.0 * static_cast<double>(load) + 8 * x;
    uint64_t metric = static_cast<uint64_t>(std::min(base, 4.0e12));  // far above any 32-bit metric
    // Two percentage discounts, one after the other and rounded down: 75 with b0 at 20 gives 60,
    // and b2 at 10 then gives 54. Limiting them to 100 keeps the subtraction from wrapping; 100 or
    // more makes the metric 0.
    metric = metric * (100 - std::min<uint32_t>(b0, 100)) / 100;
    metric = metric * (100 - std::min<uint32_t>(b2, 100)) / 100;
    return static_cast<uint32_t>(std::min<uint64_t>(metric, 0xFFFFFFFFu));
}

// nParam1 is the weight word that MetricOf splits into bytes.
uint32_t CTAHostFinder::Metric(const SITEINFO& site, const FINDINFO& info) {
    TAPrintLog(5, "DoCalcSiteWeight::%d,%s:%u", info.nIndex, site.szHost, static_cast<unsigned>(site.nPort));
    return MetricOf(static_cast<uint32_t>(site.nParam1), static_cast<uint32_t>(info.nCur),
                    static_cast<uint32_t>(info.nMax), static_cast<uint32_t>(info.nDelay),
                    static_cast<uint32_t>(info.nBackDelay));
}

int CTAHostFinder::Send(DIRECTIO_CONN* conn, const void* data, int length, DWORD* error) {
    return CDirectIo::Send(conn, data, length, m_nDeadline, error);
}

// Receives in two rounds at least: first the fixed head, then, with the lengths in it, the rest of
// the packet. Returns the packet's size, or -1 with a nonzero error if the caller passed an error
// variable.
int CTAHostFinder::RecvAnswer(DIRECTIO_CONN* conn, void* buffer, int size, DWORD* error) {
    BYTE* bytes = static_cast<BYTE*>(buffer);
    int held = 0;
    // An error already reported by the connection is kept; the general code is used only where
    // none was set.
    auto fail = [error] {
        if (error && *error == 0) *error = kProbeUnpackError;
        return -1;
    };
    for (;;) {
        const int want = GetProbeAnswerSize(bytes, size, held);
        // Covers an unsupported family (-1) and a claimed size that would fill or pass the buffer,
        // before any byte of that body is received.
        if (want <= 0 || want >= size) return fail();
        if (held >= want) return want;
        const int n = CDirectIo::Recv(conn, bytes, want, held, want, m_nRecvTimeout, m_nDeadline, error);
        if (n <= 0) return fail();
        // The return value is the total now in the buffer, not the bytes of this call, so it is
        // assigned and not added.
        held = n;
    }
}

// Runs one request and answer on info's connection. Returns 1 when the client accepts the answer;
// otherwise 0, with the reason in info's error code and status text.
int CTAHostFinder::SendProbe(const IPADDR16& local, const BYTE mac[6], FINDINFO* info) {
    char address[64] = {};
    clibFormatIPAddr(local, address, sizeof(address));
    TAPrintLog(5, "DoDetectSiteFactor::%d,%s", info->nIndex, address);

    std::vector<BYTE> buffer(kProbeBuffer);
    int headLength = 0, optionLength = 0, bodyLength = 0;
    uint16_t request = 0;
    // HTTP ends here too, as WriteProbeHead knows no head for it.
    if (!m_pClient || !WriteProbeHead(buffer.data(), kProbeBuffer, m_nHeadVersion, &headLength, &optionLength)) {
        SetStatus(info, kProbeUnsupported, "协议不支持");
        return 0;
    }
    const int start = headLength + optionLength;
    // The body is built behind the space already taken by the head, and SetProbeHead comes last
    // because the command and length are results of the builder.
    if (!m_pClient->BalanceRequestBuilder(buffer.data() + start, kProbeBuffer - start, local, MacValue(mac), &request,
                                          &bodyLength) ||
        bodyLength < 0 || bodyLength > kProbeBuffer - start ||
        !SetProbeHead(buffer.data(), kProbeBuffer, request, bodyLength)) {
        SetStatus(info, kProbeUnsupported, "协议不支持");
        return 0;
    }
    DWORD error = 0;
    if (Send(&info->conn, buffer.data(), start + bodyLength, &error) < 0) {
        SetStatus(info, error, "查找最快主站发送失败,%d", static_cast<int>(error));
        return 0;
    }
    // Cleared again because RecvAnswer puts in its own code only when it finds zero.
    error = 0;
    const int length = RecvAnswer(&info->conn, buffer.data(), kProbeBuffer, &error);
    if (length < 1) {
        SetStatus(info, error, "查找最快主站接收失败,%d", static_cast<int>(error));
        return 0;
    }
    TAPacketHead head;
    // Encrypted answers are refused, and of the compression kinds only none and 3, handled by zlib
    // below, are let through.
    if (!ReadAnswerHead(buffer.data(), length, &head) || head.encryptKind != 0 ||
        (head.compressKind != 0 && head.compressKind != 3) || head.headLength + head.optionLength > length) {
        SetStatus(info, kProbeUnpackError, "解包失败");
        return 0;
    }
    const int bodyStart = head.headLength + head.optionLength;
    BYTE* body = buffer.data() + bodyStart;
    // The handler reads only bytes that are held, whatever the head claims.
    int held = length - bodyStart;
    if (head.compressKind == 3) {
        // The claimed size is limited to the room behind the head, so the unpacked bytes can be
        // copied back over the packed ones without passing the buffer's end.
        std::vector<BYTE> plain(static_cast<size_t>(std::clamp(head.unpackedLength, 0, kProbeBuffer - bodyStart)));
        uLongf out = static_cast<uLongf>(plain.size());
        if (!plain.empty() && uncompress(plain.data(), &out, body, static_cast<uLong>(held)) == Z_OK) {
            std::memcpy(body, plain.data(), out);
            held = static_cast<int>(out);
        }
    } else {
        // The smaller of claimed and received counts: a claim of 500 with 120 bytes held gives
        // 120, and a negative claim gives 0.
        held = std::min(held, std::max(head.unpackedLength, 0));
    }
    if (m_pClient->BalanceAnswerHandler(body, held, info)) return 1;
    SetStatus(info, kProbeUnsupported, "协议不支持");
    return 0;
}

// The file name is appended to the folder without adding a separator. An empty result means no
// usable path, which TAReadConnectCfg takes as having no file.
std::string TAConnectCfgPath() {
    char folder[260] = {};
    if (clibGetModuleDirectory(nullptr, folder, sizeof(folder)) <= 0) return {};
    std::string path = std::string(folder) + "connect.cfg";
    return path.size() <= 259 ? path : std::string();
}

bool TAReadConnectCfg(const std::string& file, std::string* host, uint16_t* port) {
    if (file.empty()) return false;
    const int count = static_cast<int>(GetPrivateProfileInt("HQHOST", "HostNum", 0, file.c_str()));
    const int primary = static_cast<int>(GetPrivateProfileInt("HQHOST", "PrimaryHost", 0, file.c_str()));
    int index;
    // PrimaryHost counts from 0 and wins when it is in range; otherwise one of the listed hosts is
    // drawn at random. With no hosts listed there is no result.
    if (primary >= 0 && primary < count) index = primary;
    else if (count >= 1) index = std::rand() % count;
    else return false;
    char key[32];
    char address[260] = {};
    // The keys count from 1 with two digits, so index 0 reads IPAddress01 and Port01.
    std::snprintf(key, sizeof(key), "IPAddress%02d", index + 1);
    GetPrivateProfileString("HQHOST", key, "", address, sizeof(address), file.c_str());
    std::snprintf(key, sizeof(key), "Port%02d", index + 1);
    const int p = static_cast<int>(GetPrivateProfileInt("HQHOST", key, 7709, file.c_str()));
    if (!address[0]) return false;
    *host = address;
    *port = static_cast<uint16_t>(p);
    return true;
}

// Uses a connection object of its own with the engine's proxies, so no finder is needed. The
// client argument has no effect on the result.
BOOL QueryHostRedirect(CTAEngine* engine, CTAClient* client, const char* host, uint16_t port, IPADDR16* address,
                       uint16_t* outPort) {
    if (!engine || !host || !address || !outPort) return FALSE;
    (void)client;
    CDirectIo io;
    CTAHostFinder::ApplyProxy(io, engine->Config());
    return TAQueryOutsideAddress(io, host, port, TAConnectCfgPath(), address, outPort);
}

// Connects, sends one fixed request and reads one reply. The outputs are written only when TRUE is
// returned.
BOOL TAQueryOutsideAddress(CDirectIo& io, const char* host, uint16_t port, const std::string& cfgFile,
                           IPADDR16* address, uint16_t* outPort) {
    if (!host || !address || !outPort) return FALSE;
    const int64_t deadline = clibGetTimeMillis() + kDeadlineMs;
    io.m_nDeadline = deadline;

    std::string target = host;
    BOOL ipv6 = FALSE;
    IPADDR16 resolved = SocketResolve(target.c_str(), TRUE, &ipv6);
    // The host from the configuration file replaces one that does not resolve to a public address.
    // Without such an entry the original host is still tried.
    if (!clibIsPublicIPAddr(resolved)) {
        std::string fallback;
        uint16_t fallbackPort = 0;
        if (TAReadConnectCfg(cfgFile, &fallback, &fallbackPort)) {
            target = fallback;
            port = fallbackPort;
            // Repeated just for the ipv6 flag, which has to match the new target because it
            // selects the socket's address family.
            SocketResolve(target.c_str(), TRUE, &ipv6);
        }
    }
    DWORD error = 0;
    int socket = SocketCreate(ipv6 ? AF_INET6 : AF_INET, TRUE, 0, &error);
    if (socket < 0) return FALSE;
    char message[128] = {};
    BOOL ok = io.ConnectViaProxy(&socket, target.c_str(), port, &error, message, sizeof(message));
    // The command goes out low byte first: 4072 is 0x0FE8, so E8 is followed by 0F.
    unsigned char request[16] = {12, 0, 0, 0, 0, 0, 6, 0, 6, 0, kRedirectRequest & 0xFF, kRedirectRequest >> 8, 1, 0, 0, 0};
    unsigned char head[16] = {};
    std::vector<char> body;
    if (ok) ok = SocketSendAll(socket, request, sizeof(request), deadline, &error) == sizeof(request);
    if (ok) ok = SocketRecvTimeout(socket, head, sizeof(head), 0, sizeof(head), 2, deadline, &error) == sizeof(head);
    int kind = 0;
    if (ok) {
        // The reply head has its body length at offset 12, low byte first; the word at offset 14
        // decides below how the text is read.
        const int length = head[12] | (head[13] << 8);
        kind = head[14] | (head[15] << 8);
        ok = length <= kRedirectMaxBody;
        if (ok && length > 0) {
            body.resize(static_cast<size_t>(length));
            ok = SocketRecvTimeout(socket, body.data(), length, 0, length, 2, deadline, &error) == length;
        }
    }
    // Reached on success and failure alike, since the steps above are skipped through ok instead
    // of returning early.
    SocketClose(socket);
    if (!ok) return FALSE;
    std::string text(body.begin(), body.end());
    // The text ends at the first zero byte, or at the end of the body if there is none.
    text = text.substr(0, text.find('\0'));
    // The text is a comma-separated list with the address first and the port second: "a,7709,b"
    // gives port 7709. Without a comma the port is 0.
    if (kind == 56) {
        size_t comma = text.find(',');
        *address = clibParseIPAddr(text.substr(0, comma).c_str());
        std::string rest = comma == std::string::npos ? std::string() : text.substr(comma + 1);
        *outPort = static_cast<uint16_t>(std::atol(rest.substr(0, rest.find(',')).c_str()));
        return TRUE;
    }
    // The whole text is the address here, and port 0 tells the caller that none was given.
    if (kind == 34) {
        *address = clibParseIPAddr(text.c_str());
        *outPort = 0;
        return TRUE;
    }
    return FALSE;
}
