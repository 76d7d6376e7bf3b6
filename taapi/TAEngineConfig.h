// The engine's core settings, read from the "TAEngine" element of the engine configuration (each
// setting an attribute of a child element, e.g. <CoreThread ThreadNum="2"/>). A missing document,
// element or attribute leaves the default. The engine copies most of these into the SKEP client
// model's options, from which every peer takes its own.
#pragma once

#include <cstdint>

#include "skep/SkepPeer.h"

class CXMLProfileSection;

struct CTAEngineConfig {
    static constexpr uint32_t kMostThreads = 32;
    uint32_t nThreadNum = 1;  // at most kMostThreads
    int32_t nJobTimeout = 15000;  // ms
    int32_t nMaxPeer = -1;        // -1: no maximum
    int32_t nMinUnit = 16;
    bool bLinger = false;
    bool bReuseAddr = false;
    bool bNodelay = true;
    uint32_t nSlidWindowSize = 0;
    uint32_t nReqSegmentSize = 4096;
    uint32_t nAckSegmentSize = 0xFFFFFFFFu;  // all bits set: no limit
    // First proxy: Type, Server, Port, Authorization, Username, Password, Domain, DNS, Exclude.
    int32_t nProxyType = 0;
    char szProxyServer[32] = {};
    int16_t nProxyPort = 80;
    bool bProxyAuth = false;
    char szProxyUser[32] = {};
    char szProxyPassword[32] = {};
    char szProxyDomain[128] = {};
    bool bProxyDNS = true;
    char szProxyExclude[260] = {};
    // Second proxy of the chain.
    int32_t nQorProxyType = 0;
    char szQorProxyServer[32] = {};
    int16_t nQorProxyPort = 443;
    int32_t nCompressMode = 0;
    int32_t nCompressMinSize = 1024;
    int32_t nTimeoutCreate = 10000;
    int32_t nTimeoutBalance = 8000;
    int32_t nTimeoutTransaction = 10000;
    int32_t nMaxQueueDepth = -1;
    int32_t nMemoryLimit = 375;       // MB
    int32_t nPeriMemoryLimit = 1500;  // MB
    int32_t nHeartBeatTimeSpan = 20;  // s
    bool bInetDebug = false;
    bool bOnIdle = true;
    bool bJustNoQueue = false;
    int32_t nCodePageNeutral = 936;
    int32_t nCodePageTerminal = 936;  // defaults to Neutral
    bool bUseMT = false;
    bool bJustNet = false;
    int32_t nTimeLimit = 8000;  // ms
    int32_t nReachLimit = 0;
    bool bBalanceLess = false;
    bool bByEPID = false;
    bool bSSLBalance = true;
    bool bTCAPIEnable = true;
    // The TC client model's set-up: its home and work paths (empty: the engine's home folder),
    // organisation and user names (empty: the model's own), local configuration and code page.
    char szTcHomePath[260] = {};
    char szTcWorkPath[260] = {};
    char szTcOrg[260] = {};
    char szTcUid[260] = {};
    char szTcLocalCfg[260] = {};
    int32_t nTcCodePage = 936;

    // Reads every core setting under the section (the "TAEngine" element).
    void Read(CXMLProfileSection& engine);
    // Reads only the "Proxy" and "QorProxy" settings (a configuration update).
    void ReadProxies(CXMLProfileSection& engine);
    // Puts the peer-level settings into a model's option block.
    void ApplyTo(SKEPPEEROPT& options) const;
    // The proxy fields of an option block.
    void ApplyProxiesTo(PROXYOPTIONS& proxy) const;
};
