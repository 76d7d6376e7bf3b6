/*
 * Turns the system's interface list into adapter records, picks a MAC address for this host from
 * them, and resolves host names to addresses. BuildAdapters makes the records: EnsureCache keeps
 * one set in g_cache for GetNetAdapter and the MAC functions, while GetNetAdapterList fills the
 * caller's array afresh and sorts it by rank. The cache is built on first use and stays until a
 * refresh or a new adapter source. GetLocalMacAddress tries the adapter that owns the address
 * first and falls back to MakeMacAddress. SocketResolve stands apart and uses no adapter data.
 */
#include "skep/NetHost.h"

#include <netdb.h>
#include <strings.h>
#include <sys/utsname.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>

namespace {

// When set, it replaces sys::interfaces() as the input of BuildAdapters.
std::function<std::vector<sys::Interface>()> g_adapterSource;

// The adapter cache is read by every connection that reports its MAC, from many threads at once
// (the site finder's probes); it is built and walked under this lock.
std::mutex g_cacheLock;
ADAPTERINFO g_cache[ADAPTER_CACHE_SIZE];
int g_cacheCount = 0;
bool g_cacheBuilt = false;

// Cuts the text to size - 1 bytes and terminates it; a null src gives an empty string. size must
// be at least 1, because size - 1 would wrap at 0.
void CopyText(char* dst, size_t size, const char* src) {
    size_t n = src ? std::min(std::strlen(src), size - 1) : 0;
    if (n) std::memcpy(dst, src, n);
    dst[n] = '\0';
}

bool IsZero(const BYTE* bytes, size_t n) {
    return std::all_of(bytes, bytes + n, [](BYTE b) { return b == 0; });
}

// Parsing and formatting again gives each address one spelling, so two notations of the same
// address count as a duplicate. Addresses after the fifth are dropped.
void AddAddress(ADAPTERINFO& a, const std::string& text) {
    IPADDR16 parsed = clibParseIPAddr(text.c_str());
    char formatted[64];
    clibFormatIPAddr(parsed, formatted, sizeof(formatted));
    for (int i = 0; i < a.nAddrCount; i++) {
        if (strcasecmp(a.szAddrs[i], formatted) == 0) return;
    }
    if (a.nAddrCount >= 5) return;
    CopyText(a.szAddrs[a.nAddrCount++], 64, formatted);
}

int BuildAdapters(ADAPTERINFO* out, int capacity) {
    if (capacity <= 0) return 0;
    // The zero fill matters: AddAddress counts up from nAddrCount, and an all-zero mac later means
    // that the adapter has none.
    std::memset(out, 0, sizeof(ADAPTERINFO) * static_cast<size_t>(capacity));
    std::vector<sys::Interface> all = g_adapterSource ? g_adapterSource() : sys::interfaces();
    int count = 0;
    for (const sys::Interface& itf : all) {
        if (itf.ipv4.empty() && itf.ipv6.empty()) continue;
        ADAPTERINFO* a = nullptr;
        for (int i = 0; i < count; i++) {
            // Entries that share a name, ignoring case, merge into one record; type and MAC come
            // from the first of them.
            if (strcasecmp(out[i].szName, itf.name.c_str()) == 0) a = &out[i];
        }
        if (!a) {
            // Goes on rather than stopping when the array is full, since a later entry may still
            // add addresses to a record already made.
            if (count >= capacity) continue;
            a = &out[count];
            a->nType = strcasecmp(itf.name.c_str(), "lo") == 0 ? ADAPTER_LOOPBACK : ADAPTER_ETHERNET;
            a->nIndex = count;
            CopyText(a->szName, sizeof(a->szName), itf.name.c_str());
            CopyText(a->szDescription, sizeof(a->szDescription), itf.name.c_str());
            if (itf.mac) std::memcpy(a->mac, itf.mac->data(), 6);
            count++;
        }
        for (const auto& text : itf.ipv4) AddAddress(*a, text);
        for (const auto& text : itf.ipv6) AddAddress(*a, text);
    }
    return count;
}

// The caller holds g_cacheLock. A refresh overwrites the records in place.
void EnsureCache(BOOL refresh) {
    if (g_cacheBuilt && !refresh) return;
    g_cacheCount = BuildAdapters(g_cache, ADAPTER_CACHE_SIZE);
    g_cacheBuilt = true;
}

}  // namespace

char* GetSystemName(char* buffer, int size) {
    if (!buffer || size <= 0) return buffer;
    utsname u{};
    CopyText(buffer, static_cast<size_t>(size), ::uname(&u) == 0 ? u.sysname : "");
    return buffer;
}

// The index follows build order, not rank; null is returned outside the range.
const ADAPTERINFO* GetNetAdapter(BOOL refresh, int index) {
    std::lock_guard<std::mutex> lock(g_cacheLock);
    EnsureCache(refresh);
    if (index < 0 || index >= g_cacheCount) return nullptr;
    return &g_cache[index];
}

// Lower ranks sort first. An Ethernet adapter with an address gets 0, loopback 200; a description
// containing "VMware" lifts that 0 to 20000, behind loopback.
int GetAdapterRank(const ADAPTERINFO& a) {
    bool has = a.nAddrCount > 0;
    int rank;
    if (a.nType == ADAPTER_LOOPBACK) {
        rank = 200;
    } else if (a.nType == ADAPTER_ETHERNET) {
        rank = has ? 0 : 1;
    } else {
        rank = has ? 100 : 101;
    }
    // No base rank shares a bit with 10000, so the OR acts as an addition: 200 becomes 10200.
    if (std::strstr(a.szDescription, "Bluetooth")) return rank | 10000;
    for (const char* word : {"Hyper-V", "VMware", "Virtual", "VPN", "Loopback Adapter"}) {
        if (std::strstr(a.szDescription, word)) return rank + 20000;
    }
    return rank;
}

int GetNetAdapterList(ADAPTERINFO* records, int capacity) {
    if (!records || capacity <= 0) return 0;
    int count = BuildAdapters(records, capacity);
    std::stable_sort(records, records + count, [](const ADAPTERINFO& x, const ADAPTERINFO& y) {
        int rx = GetAdapterRank(x), ry = GetAdapterRank(y);
        // nIndex keeps the build position, so after sorting it can differ from the place in the
        // array.
        return rx != ry ? rx < ry : x.nIndex < y.nIndex;
    });
    return count;
}

// Leaves mac untouched when it returns FALSE.
BOOL GetAdapterMacByIp(const IPADDR16& address, BYTE mac[6]) {
    std::lock_guard<std::mutex> lock(g_cacheLock);
    EnsureCache(FALSE);
    BYTE found[6] = {};
    int type = 0;
    for (int i = 0; i < g_cacheCount; i++) {
        const ADAPTERINFO& a = g_cache[i];
        for (int k = 0; k < a.nAddrCount; k++) {
            IPADDR16 parsed = clibParseIPAddr(a.szAddrs[k]);
            if (clibCompareIPAddr(parsed, address) == 0) {
                std::memcpy(found, a.mac, 6);
                type = a.nType;
                break;
            }
        }
        // A match on an adapter without a MAC does not end the search; a later adapter may hold
        // the same address.
        if (!IsZero(found, 6)) break;
    }
    if (IsZero(found, 6) || type == ADAPTER_PPP || type == ADAPTER_SLIP) return FALSE;
    std::memcpy(mac, found, 6);
    return TRUE;
}

namespace {
// Writes the low 48 bits, highest byte first: 0x010203040506 gives 01 02 03 04 05 06.
void MacToBytes(UINT64 value, BYTE mac[6]) {
    for (int i = 0; i < 6; i++) mac[i] = static_cast<BYTE>(value >> (8 * (5 - i)));
}
}  // namespace

// Three sources in order: the first Ethernet or wireless adapter with a MAC, a value derived from
// a public IPv4 address on a PPP or SLIP adapter, then a random one. The random value is not
// stored here, so callers that need a stable address must keep it.
BOOL MakeMacAddress(BYTE mac[6]) {
    std::lock_guard<std::mutex> lock(g_cacheLock);
    EnsureCache(FALSE);
    for (int i = 0; i < g_cacheCount; i++) {
        const ADAPTERINFO& a = g_cache[i];
        if ((a.nType == ADAPTER_ETHERNET || a.nType == ADAPTER_WIRELESS) && !IsZero(a.mac, 6)) {
            std::memcpy(mac, a.mac, 6);
            return TRUE;
        }
    }
    for (int i = 0; i < g_cacheCount; i++) {
        const ADAPTERINFO& a = g_cache[i];
        if (a.nType != ADAPTER_PPP && a.nType != ADAPTER_SLIP) continue;
        for (int k = 0; k < a.nAddrCount; k++) {
            IPADDR16 addr = clibParseIPAddr(a.szAddrs[k]);
            if (clibIsIPv4Addr(addr) && clibIsPublicIPAddr(addr)) {
                MacToBytes(clibMakeMacFromIPv4(clibIPAddrToIPv4(addr), 0xF0), mac);
                return TRUE;
            }
        }
    }
    MacToBytes(clibMakeRandomMac(), mac);
    return TRUE;
}

BOOL GetLocalMacAddress(const IPADDR16& address, BYTE mac[6]) {
    // Each call takes g_cacheLock by itself; the mutex is not recursive, so neither may be called
    // with it held.
    if (!GetAdapterMacByIp(address, mac)) MakeMacAddress(mac);
    return TRUE;
}

IPADDR16 SocketResolve(const char* host, BOOL lookup, BOOL* ipv6) {
    const char* text = host ? host : "";
    BOOL v6 = std::strchr(text, ':') != nullptr;
    IPADDR16 addr = clibParseIPAddr(text);
    static const IPADDR16 kZero{};
    IPADDR16 ones;
    std::memset(ones.bytes, 0xFF, sizeof(ones.bytes));
    // An all-zero or all-ones parse result counts as no address and lets the name lookup run, if
    // the caller allows it.
    bool unusable = clibCompareIPAddr(addr, kZero) == 0 || clibCompareIPAddr(addr, ones) == 0;
    if (unusable && lookup) {
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        hints.ai_flags = AI_CANONNAME;
        addrinfo* res = nullptr;
        // Set before the lookup so that a failure, or a family other than IPv4 and IPv6, returns
        // all ones.
        addr = ones;
        // Only the first result is used, so the resolver's order decides between IPv4 and IPv6.
        if (::getaddrinfo(text, nullptr, &hints, &res) == 0 && res && res->ai_addr) {
            if (res->ai_family == AF_INET6) {
                v6 = TRUE;
                addr = clibSockAddrToIPAddr(res->ai_addr);
            } else if (res->ai_family == AF_INET) {
                v6 = FALSE;
                addr = clibSockAddrToIPAddr(res->ai_addr);
            }
        }
        if (res) ::freeaddrinfo(res);
    }
    if (ipv6) *ipv6 = v6;
    return addr;
}

void SetAdapterSourceForTesting(std::function<std::vector<sys::Interface>()> source) {
    std::lock_guard<std::mutex> lock(g_cacheLock);
    g_adapterSource = std::move(source);
    // Makes the next cached query rebuild from the new source; an empty function brings back the
    // system's interfaces.
    g_cacheBuilt = false;
    g_cacheCount = 0;
}
