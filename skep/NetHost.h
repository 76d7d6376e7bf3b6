#pragma once
// Host helpers of the transport (whole files are clib/Files.h's): the system name, the network adapters with their
// hardware addresses, the MAC reported for a connection, and name resolution into IPADDR16.

#include <functional>
#include <vector>

#include "clib/IPAddr.h"
#include "clib/clibTypes.h"
#include "platform/sys/Interfaces.h"

enum : int {
    ADAPTER_ETHERNET = 6,
    ADAPTER_PPP = 23,
    ADAPTER_LOOPBACK = 24,
    ADAPTER_SLIP = 28,
    ADAPTER_WIRELESS = 71,
};

struct ADAPTERINFO {
    int nType;
    int nIndex;
    char szName[128];
    char szDescription[128];
    BYTE mac[6];
    int nAddrCount;
    char szAddrs[5][64];
};

constexpr int ADAPTER_CACHE_SIZE = 64;

// The operating system's name (uname's sysname), cut to size - 1.
char* GetSystemName(char* buffer, int size);

// The cached adapter number index (rebuilt when refresh is set), NULL past the end. The cache is
// built by the first caller; callers do not refresh it concurrently.
const ADAPTERINFO* GetNetAdapter(BOOL refresh, int index);
// Up to capacity adapters, listed afresh and sorted: Ethernet with addresses first, then the
// rest, loopback, and virtual, VPN and Bluetooth adapters last.
int GetNetAdapterList(ADAPTERINFO* records, int capacity);
int GetAdapterRank(const ADAPTERINFO& adapter);
BOOL GetAdapterMacByIp(const IPADDR16& address, BYTE mac[6]);
// The first Ethernet or wireless MAC; else FF:F0 and a public PPP/SLIP address; else FF:E0 and
// four random bytes. TRUE.
BOOL MakeMacAddress(BYTE mac[6]);
// The MAC of the adapter holding the address, else MakeMacAddress. TRUE.
BOOL GetLocalMacAddress(const IPADDR16& address, BYTE mac[6]);

// A numeric text as it parses; a name (or the zero and all-ones addresses) is looked up when
// lookup is set, and a failed lookup gives the all-ones address. Without lookup a name gives the
// zero address. *ipv6 tells the address family.
IPADDR16 SocketResolve(const char* host, BOOL lookup, BOOL* ipv6);

// Tests replace the live interface list; an empty function restores it. Rebuilds the cache.
void SetAdapterSourceForTesting(std::function<std::vector<sys::Interface>()> source);
