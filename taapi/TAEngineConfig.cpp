/*
 * Fills the settings struct from the attributes of a configuration section and copies parts of it
 * into the option blocks used by peers. One constant table drives the reading: a row gives the
 * element, the attribute, how to convert it, the default and where in the struct the result goes.
 * A full read walks the whole table, while a proxy update walks the same table and picks rows by
 * element name. The two Apply methods just copy out of the struct, so they must run again after a
 * read for new values to reach an option block.
 */
#include "taapi/TAEngineConfig.h"

#include <cstddef>
#include <cstring>

#include "formats/XMLProfile.h"
#include "taapi/TAWire.h"

namespace {

using namespace ta_wire;

// How an attribute is read: uint and int take decimal or 0x-hexadecimal, long decimal only, short
// is an int cut to 16 bits, bool is TRUE for YES/TRUE/1, a string keeps at most size - 1 bytes.
enum class Kind { UInt, Int, Long, Short, Bool, String, TerminalCodePage };

// Nothing ties the kind to the member's real type: ReadField writes as many bytes as the kind
// implies. A Long row aimed at a bool member would write four bytes and overwrite the three after
// it.
struct Field {
    const char* element;
    const char* attribute;
    Kind kind;
    // Held as long long so that both -1 and 0xFFFFFFFF fit before the cast to the kind's type.
    // String and TerminalCodePage rows ignore it.
    long long def;
    size_t offset;
    int size;  // bytes of a string field
};

// Offset and size both come from the member name, so reordering the struct or resizing a string
// needs no change in the table. The kind still has to be chosen by hand to match the member's
// type.
#define CFG(element, attribute, kind, def, member) \
    { element, attribute, Kind::kind, def, offsetof(CTAEngineConfig, member), int(sizeof(CTAEngineConfig::member)) }

// In reading order; Terminal follows Neutral, whose value is its default.
constexpr Field kCoreFields[] = {
    CFG("CoreThread", "ThreadNum", UInt, 1, nThreadNum),
    CFG("CoreTimeout", "JobTimeout", Long, 15000, nJobTimeout),
    CFG("Memory", "MaxPeer", Long, -1, nMaxPeer),
    CFG("Memory", "MinUnit", Long, 16, nMinUnit),
    CFG("TCP", "Linger", Bool, 0, bLinger),
    CFG("TCP", "ReuseAddr", Bool, 0, bReuseAddr),
    CFG("TCP", "Nodelay", Bool, 1, bNodelay),
    CFG("TCP", "SlidWindowSize", UInt, 0, nSlidWindowSize),
    CFG("Packet", "ReqSegmentSize", UInt, 4096, nReqSegmentSize),
    CFG("Packet", "AckSegmentSize", UInt, 0xFFFFFFFF, nAckSegmentSize),
    CFG("Proxy", "Type", Int, 0, nProxyType),
    CFG("Proxy", "Server", String, 0, szProxyServer),
    CFG("Proxy", "Port", Short, 80, nProxyPort),
    CFG("Proxy", "Authorization", Bool, 0, bProxyAuth),
    CFG("Proxy", "Username", String, 0, szProxyUser),
    CFG("Proxy", "Password", String, 0, szProxyPassword),
    CFG("Proxy", "Domain", String, 0, szProxyDomain),
    CFG("Proxy", "DNS", Bool, 1, bProxyDNS),
    CFG("Proxy", "Exclude", String, 0, szProxyExclude),
    CFG("QorProxy", "Type", Int, 0, nQorProxyType),
    CFG("QorProxy", "Server", String, 0, szQorProxyServer),
    CFG("QorProxy", "Port", Short, 443, nQorProxyPort),
    CFG("Compress", "Mode", Int, 0, nCompressMode),
    CFG("Compress", "MinSize", Int, 1024, nCompressMinSize),
    CFG("Timeout", "Create", Int, 10000, nTimeoutCreate),
    CFG("Timeout", "Balance", Int, 8000, nTimeoutBalance),
    CFG("Timeout", "Transaction", Int, 10000, nTimeoutTransaction),
    CFG("Core", "MaxQueueDepth", Long, -1, nMaxQueueDepth),
    CFG("Core", "MemoryLimit", Long, 375, nMemoryLimit),
    CFG("Core", "PeriMemoryLimit", Long, 1500, nPeriMemoryLimit),
    CFG("HeartBeat", "TimeSpan", Long, 20, nHeartBeatTimeSpan),
    CFG("HeartBeat", "InetDebug", Bool, 0, bInetDebug),
    CFG("HeartBeat", "OnIdle", Bool, 1, bOnIdle),
    CFG("HeartBeat", "JustNoQueue", Bool, 0, bJustNoQueue),
    CFG("CodePage", "Neutral", Int, 936, nCodePageNeutral),
    CFG("CodePage", "Terminal", TerminalCodePage, 0, nCodePageTerminal),
    CFG("Balance", "UseMT", Bool, 0, bUseMT),
    CFG("Balance", "JustNet", Bool, 0, bJustNet),
    CFG("Balance", "TimeLimit", Long, 8000, nTimeLimit),
    CFG("Balance", "ReachLimit", Long, 0, nReachLimit),
    CFG("Balance", "Less", Bool, 0, bBalanceLess),
    CFG("Balance", "ByEPID", Bool, 0, bByEPID),
    CFG("Balance", "SSLBalance", Bool, 1, bSSLBalance),
    CFG("TCAPI", "Enable", Bool, 1, bTCAPIEnable),
    CFG("TCAPI", "HomePath", String, 0, szTcHomePath),
    CFG("TCAPI", "WorkPath", String, 0, szTcWorkPath),
    CFG("TCAPI", "Uorg", String, 0, szTcOrg),
    CFG("TCAPI", "UID", String, 0, szTcUid),
    CFG("TCAPI", "LocalCfg", String, 0, szTcLocalCfg),
    CFG("TCAPI", "LocaleCodePage", Int, 936, nTcCodePage),
};

#undef CFG

// Converts one table row. The value is read into a local of the exact type and then copied
// bytewise to the member's offset, because the table knows the target only as an offset. Strings
// skip the local and are read straight into the member.
void ReadField(CXMLProfileSection& engine, const Field& f, CTAEngineConfig& config) {
    char* target = reinterpret_cast<char*>(&config) + f.offset;
    switch (f.kind) {
        case Kind::UInt: {
            uint32_t v;
            engine.GetItemUInt(f.element, f.attribute, &v, static_cast<uint32_t>(f.def));
            std::memcpy(target, &v, sizeof(v));
            break;
        }
        case Kind::Int: {
            int v;
            engine.GetItemInt(f.element, f.attribute, &v, static_cast<int>(f.def));
            std::memcpy(target, &v, sizeof(v));
            break;
        }
        // The default is the Neutral value already in the struct, which a constant table cannot
        // hold. With Neutral set to 950 and no Terminal attribute, Terminal becomes 950; if its
        // row came first it would pick up the value from before this read.
        case Kind::TerminalCodePage: {
            int v;
            engine.GetItemInt(f.element, f.attribute, &v, config.nCodePageNeutral);
            std::memcpy(target, &v, sizeof(v));
            break;
        }
        case Kind::Long: {
            int32_t v;
            engine.GetItemLong(f.element, f.attribute, &v, static_cast<int32_t>(f.def));
            std::memcpy(target, &v, sizeof(v));
            break;
        }
        // A port above 32767 turns negative here: 40000 is stored as -25536. The bit pattern is
        // kept, so the cast to uint16_t in ApplyProxiesTo gives 40000 again.
        case Kind::Short: {
            int v;
            engine.GetItemInt(f.element, f.attribute, &v, static_cast<int>(f.def));
            int16_t cut = static_cast<int16_t>(v);
            std::memcpy(target, &cut, sizeof(cut));
            break;
        }
        case Kind::Bool: {
            bool v;
            engine.GetItemBool(f.element, f.attribute, &v, f.def != 0);
            std::memcpy(target, &v, sizeof(v));
            break;
        }
        // The size passed is that of the member's array, and the default is the empty string
        // whatever the row's def says.
        case Kind::String:
            engine.GetItemString(f.element, f.attribute, target, f.size, "");
            break;
    }
}

// Compares the element names by content. A proxy setting placed under a third element name would
// be read by Read but skipped by ReadProxies until it is added here.
bool IsProxyField(const Field& f) {
    return std::strcmp(f.element, "Proxy") == 0 || std::strcmp(f.element, "QorProxy") == 0;
}

}  // namespace

// Goes through the table in order, so the struct's earlier contents do not serve as defaults. The
// table repeats the defaults of the member initialisers in the header, and a change to one has to
// be made in both.
void CTAEngineConfig::Read(CXMLProfileSection& engine) {
    for (const Field& f : kCoreFields) ReadField(engine, f, *this);
    // Each IO thread brings a completion port and its thread: a damaged count must not start
    // thousands of them.
    if (nThreadNum > kMostThreads) nThreadNum = kMostThreads;
}

// Settings outside the two proxy elements keep their current values, including the thread count,
// so no limit has to be applied again here.
void CTAEngineConfig::ReadProxies(CXMLProfileSection& engine) {
    for (const Field& f : kCoreFields) {
        if (IsProxyField(f)) ReadField(engine, f, *this);
    }
}

// Slot 0 takes the first proxy and slot 1 the second. The second has just a type, server and port,
// so the login fields of slot 1 are left as the caller had them.
void CTAEngineConfig::ApplyProxiesTo(PROXYOPTIONS& proxy) const {
    proxy.naType[0] = nProxyType;
    CopyText(proxy.szServer[0], sizeof(proxy.szServer[0]), szProxyServer);
    proxy.nPort[0] = static_cast<uint16_t>(nProxyPort);
    proxy.bAuth[0] = bProxyAuth;
    CopyText(proxy.szUser[0], sizeof(proxy.szUser[0]), szProxyUser);
    CopyText(proxy.szPassword[0], sizeof(proxy.szPassword[0]), szProxyPassword);
    CopyText(proxy.szDomain, sizeof(proxy.szDomain), szProxyDomain);
    proxy.bProxyDNS = bProxyDNS;
    CopyText(proxy.szExclude, sizeof(proxy.szExclude), szProxyExclude);
    proxy.naType[1] = nQorProxyType;
    CopyText(proxy.szServer[1], sizeof(proxy.szServer[1]), szQorProxyServer);
    proxy.nPort[1] = static_cast<uint16_t>(nQorProxyPort);
}

void CTAEngineConfig::ApplyTo(SKEPPEEROPT& options) const {
    options.bLinger = bLinger;
    options.bReuseAddr = bReuseAddr;
    options.bNoDelay = bNodelay;
    options.nSendSegment = static_cast<int>(nReqSegmentSize);
    // The default 0xFFFFFFFF becomes -1 in this int field, so "no limit" reaches the option block
    // as a negative number.
    options.nRecvSegment = static_cast<int>(nAckSegmentSize);
    options.nCompressMode = nCompressMode;
    options.nCompressMin = nCompressMinSize;
    options.nSocketTimeout = nTimeoutCreate;
    options.nBalanceTimeout = nTimeoutBalance;
    options.nTransactionTimeout = nTimeoutTransaction;
    ApplyProxiesTo(options.proxy);
}
