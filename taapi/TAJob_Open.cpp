/*
 * Opens a client's connection by choosing among the hosts of a cluster. OnExecute claims the
 * client, then connects to one host, to several at once, or to the one a host finder picks. Each
 * attempt is a candidate that owns one peer reference; ParseAnswer records its times and load and
 * calls SetHostID, which scores the candidates and decides whether the choice can be made yet. The
 * winner's peer goes to the client, or is closed again for a connect-only job, and the others are
 * closed. The engine's balance signal forces the choice when answers stay out.
 */
#include "taapi/TAJob_Open.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "clib/GbkText.h"
#include "clib/clibTime.h"
#include "skep/SkepCliModel.h"
#include "taapi/TABinaryJob.h"
#include "taapi/TAClient.h"
#include "taapi/TAEngine.h"
#include "taapi/TAHostFinder.h"
#include "taapi/TAIdentity.h"
#include "taapi/TAJob_Link.h"
#include "taapi/TAPeer.h"
#include "taapi/TAPrintLog.h"
#include "taapi/TAWire.h"

using ta_wire::CopyText;

RT_IMPLEMENT_CLASS(CTAJob_Open, CTAOriginJob)

namespace {

// The connection mode of a host that names none: a plain connection.
constexpr int kDefaultConnectKind = 2;
// How long a host finder's search of the job may take, probes and grace included.
constexpr int kFinderDeadlineMs = 15000;

// Wall-clock seconds, the unit of the balance deadline. Candidate times are milliseconds from
// clibGetTimeMillis, so the two must not be mixed.
INT64 NowSeconds() { return static_cast<INT64>(time(nullptr)); }

// Takes the pointer by reference and nulls it, so a repeated call does nothing and the reference
// is given back once.
void CloseAndRelease(CTAPeer*& peer) {
    if (!peer) return;
    peer->Close(kTACloseErrType, kTACloseErrCode, nullptr, FALSE);
    peer->Release();
    peer = nullptr;
}

}  // namespace

CTAJob_Open::CTAJob_Open() {
    m_bNeedConnection = false;
    TAPrintLog(5, "CTAJob_Open()");
}

CTAJob_Open::~CTAJob_Open() {
    TAPrintLog(3, "~CTAJob_Open()");
    TAPrintLog(3, "Loader Info.0x%p,%s", static_cast<void*>(this), m_strLoaderInfo.c_str());
    // Catches candidates that still hold a peer. A winner handed to the client has already left
    // its candidate and is not closed.
    CloseAll(nullptr);
}

void CTAJob_Open::DelayConstruct(CTAEngine* engine, CTAClient* client, int jobType, DWORD jobFlags,
                                 void* userData) {
    CTAOriginJob::DelayConstruct(engine, client, jobType, jobFlags, userData);
    // A copy, so what _set changes later concerns this job alone. It has to come before _set,
    // whose proxy values it would overwrite.
    if (engine) m_connOpt = engine->m_PeerOpt;
}

// ---- options ----------------------------------------------------------------------------------------

void CTAJob_Open::AddOwnHost(const char* name, const char* address, int port, int weight, const char* ipv6,
                             bool useIPv6) {
    // Only the low 16 bits of the port count, so 65536 is ignored just like 0.
    if (!name || !address || (port & 0xFFFF) == 0) return;
    // Own hosts are numbered from 1 in the order they are added. A single one is enough for
    // HostCluster to use this list in place of the client's cluster.
    CTAHost* host = m_ownHosts.AddHost(static_cast<int>(m_ownHosts.m_hosts.size()) + 1);
    if (!host) return;
    host->m_strName = name;
    host->m_strAddr = address;
    host->m_wPort = static_cast<uint16_t>(port);
    host->m_nWeightFactor = weight;
    if (ipv6) host->m_strAddrIPV6 = ipv6;
    host->m_bUseIPV6 = useIPv6;
}

// Each branch must read its variadic arguments in the caller's order and with the caller's types,
// since va_arg cannot detect a mismatch. A known name returns 0 even when its values were ignored.
int CTAJob_Open::_set(const char* name, va_list args) {
    if (!name) return CTAOriginJob::_set(name, args);
    PROXYOPTIONS& proxy = m_connOpt.proxy;
    if (std::strcmp(name, "UseCustomHost") == 0) {
        const char* host = va_arg(args, const char*);
        const char* address = va_arg(args, const char*);
        int port = va_arg(args, int);
        int weight = va_arg(args, int);
        AddOwnHost(host, address, port, weight, nullptr, false);
    } else if (std::strcmp(name, "UseCustomHostEx") == 0) {
        const char* host = va_arg(args, const char*);
        const char* address = va_arg(args, const char*);
        int port = va_arg(args, int);
        int weight = va_arg(args, int);
        const char* ipv6 = va_arg(args, const char*);
        int use = va_arg(args, int);
        // Without an IPv6 text the host is not added at all, not even with its plain address.
        if (ipv6) AddOwnHost(host, address, port, weight, ipv6, use != 0);
    } else if (std::strcmp(name, "ConnectOnly") == 0) {
        m_bConnectOnly = va_arg(args, int) != 0;
    } else if (std::strcmp(name, "UseBalance") == 0) {
        m_bUseBalance = va_arg(args, int) != 0;
    } else if (std::strcmp(name, "ConnectTimeout") == 0) {
        m_nConnectTimeout = va_arg(args, uint32_t);
    } else if (std::strcmp(name, "YYS") == 0) {
        m_strYYS = va_arg(args, const char*);
    } else if (std::strcmp(name, "HostID") == 0) {
        int id = va_arg(args, int);
        CTACluster* cluster = m_pOwner ? m_pOwner->GetCluster() : nullptr;
        CTAHost* host = cluster ? cluster->FindHost(id) : nullptr;
        // The host keeps its cluster id in the own list, so SetHostId later reports the same one.
        // An unknown id changes nothing.
        if (host) {
            CTAHost* own = m_ownHosts.AddHost(id);
            if (own) *own = *host;
        }
    } else if (std::strcmp(name, "ProXY") == 0 || std::strcmp(name, "ProXYEx") == 0) {
        bool withDomain = std::strcmp(name, "ProXYEx") == 0;
        proxy.naType[0] = va_arg(args, int);
        CopyText(proxy.szServer[0], sizeof(proxy.szServer[0]), va_arg(args, const char*));
        proxy.nPort[0] = static_cast<uint16_t>(va_arg(args, int));
        proxy.bAuth[0] = va_arg(args, int) != 0;
        CopyText(proxy.szUser[0], sizeof(proxy.szUser[0]), va_arg(args, const char*));
        CopyText(proxy.szPassword[0], sizeof(proxy.szPassword[0]), va_arg(args, const char*));
        // The domain stands between the password and the DNS flag. Reading it for plain "ProXY"
        // would shift the two arguments after it.
        if (withDomain) CopyText(proxy.szDomain, sizeof(proxy.szDomain), va_arg(args, const char*));
        proxy.bProxyDNS = va_arg(args, int) != 0;
        CopyText(proxy.szExclude, sizeof(proxy.szExclude), va_arg(args, const char*));
    } else if (std::strcmp(name, "QORProXY") == 0) {
        proxy.naType[1] = va_arg(args, int);
        CopyText(proxy.szServer[1], sizeof(proxy.szServer[1]), va_arg(args, const char*));
        proxy.nPort[1] = static_cast<uint16_t>(va_arg(args, int));
    } else if (std::strcmp(name, "ConnectSlidWindowSize") == 0) {
        m_nWindowSize = va_arg(args, uint32_t);
    } else if (std::strcmp(name, "UseIPV6") == 0) {
        // Remembers that the option was given, so an explicit 0 also overrides the hosts' own
        // setting.
        m_bIPv6Override = true;
        m_bUseIPv6 = va_arg(args, int) != 0;
    } else if (std::strcmp(name, "IPV4ToIPV6") == 0) {
        const char* prefix = va_arg(args, const char*);
        m_strIPv6Prefix = prefix ? prefix : "";
    } else if (std::strcmp(name, "BalanceTimeout") == 0) {
        int seconds = va_arg(args, int);
        int limit = m_pEngine ? m_pEngine->Config().nTimeLimit : 8000;
        // Takes off the time SetHostID may wait past the deadline: 20 seconds with a limit of 8000
        // ms give now + 20 - 8 - 1 = now + 11, and the wait there ends once more than 8 seconds
        // have passed, at now + 20.
        m_tBalanceDeadline = NowSeconds() + seconds - limit / 1000 - 1;
    } else {
        return CTAOriginJob::_set(name, args);
    }
    return 0;
}

void CTAJob_Open::_get(const char* name, va_list args) {
    // The pointer handed out is the job's own text, which the next SetHostID rebuilds; a caller
    // who needs it longer must copy it.
    if (name && std::strcmp(name, "LoaderInfo") == 0) {
        *va_arg(args, const char**) = m_strLoaderInfo.c_str();
        return;
    }
    CTAOriginJob::_get(name, args);
}

// ---- scoring ------------------------------------------------------------------------------------------

uint32_t CTAJob_Open::Score(uint32_t weight, INT64 elapsedMs, uint32_t extraDelay, uint32_t current,
                            uint32_t maximum) {
    // The weight is packed: bits 0 to 7 and 16 to 23 hold percentages, bits 8 to 15 an allowance
    // in milliseconds. The caps at 100 keep the subtractions below from wrapping around.
    const uint32_t bonus = std::min<uint32_t>(weight & 0xFF, 100);
    const uint32_t penalty = std::min<uint32_t>((weight >> 16) & 0xFF, 100);
    const uint32_t slack = (weight >> 8) & 0xFF;
    INT64 d = elapsedMs + extraDelay;
    // Subtracts the allowance without going below zero: with 50, a delay of 30 becomes 0 and one
    // of 120 becomes 70.
    if (slack) d = std::max<INT64>(d, slack) - slack;
    // A maximum of 0 is taken as 1 to avoid a division by zero.
    const uint64_t load = static_cast<uint64_t>(current) * 100 / (maximum ? maximum : 1);
    const double x = static_cast<double>(d) / 10.0;
    double s;
    // The busier the server, the more its load counts and the less the delay. At 120 ms in total,
    // a load of 50 gives 50 + 9 * 12 = 158, and a load of 95 gives 3 * 95 + 7 * 12 = 369.
    if (load < 81) s = static_cast<double>(load) + 9 * x;
    else if (load < 91) s = 2.0 * static_cast<double>(load) + 8 * x;
    else s = 3.0 * static_cast<double>(load) + 7 * x;
    uint64_t score = static_cast<uint64_t>(s);
    score = score * (100 - bonus) / 100;
    score = score * (100 - penalty) / 100;
    // Capped to fit 32 bits. SetHostID takes the lowest score as the best.
    return static_cast<uint32_t>(std::min<uint64_t>(score, 0xFFFFFFFFu));
}

// Without IPv6 the host's plain address is used; with IPv6 and no prefix, the host's own IPv6
// text. With a prefix the IPv4 address is written behind it in hex, so the bytes 10, 1, 2, 3
// become "0a01:0203".
std::string CTAJob_Open::ConnectAddress(const CTAHost& host, bool useIPv6, const std::string& prefix) {
    if (!useIPv6) return static_cast<const char*>(host.m_strAddr);
    if (prefix.empty()) return static_cast<const char*>(host.m_strAddrIPV6);
    in_addr v4{};
    // A text that is not a dotted IPv4 address, such as a host name, is returned unchanged,
    // because there are no four bytes to append.
    if (inet_pton(AF_INET, host.m_strAddr, &v4) != 1) return static_cast<const char*>(host.m_strAddr);
    // s_addr is in network order, so b[0] is the first number of the dotted text on every machine.
    auto* b = reinterpret_cast<const uint8_t*>(&v4.s_addr);
    char tail[16];
    std::snprintf(tail, sizeof(tail), "%02x%02x:%02x%02x", b[0], b[1], b[2], b[3]);
    return prefix + tail;
}

// ---- running ------------------------------------------------------------------------------------------

const CTACluster* CTAJob_Open::HostCluster() {
    // Null only when there is neither an own host nor a client cluster, which OnExecute turns into
    // a configuration error.
    if (!m_ownHosts.m_hosts.empty()) return &m_ownHosts;
    return m_pOwner ? m_pOwner->GetCluster() : nullptr;
}

// The demand for a match comes from the client's cluster even when own hosts are in use. The test
// looks for a substring, so a host that lists several carriers passes with one of them.
bool CTAJob_Open::PassesCarrier(const CTAHost& host) {
    const CTACluster* cluster = m_pOwner ? m_pOwner->GetCluster() : nullptr;
    if (m_strYYS.IsEmpty() || !cluster || !cluster->m_bOnlyMatchYYS) return true;
    return std::strstr(host.m_strYYS, m_strYYS) != nullptr;
}

// Candidates without a peer are skipped, so an answer from a peer already closed finds nothing and
// ParseAnswer drops it.
TAOpenCandidate* CTAJob_Open::FindCandidate(CSkepPeer* peer) {
    for (auto& c : m_candidates) {
        if (c->peer && c->peer == peer) return c.get();
    }
    return nullptr;
}

// Only the peers go; the candidate records stay, so pointers to them remain valid and their errors
// can still be read. A null keep closes them all.
void CTAJob_Open::CloseAll(const TAOpenCandidate* keep) {
    for (auto& c : m_candidates) {
        if (c.get() != keep) CloseAndRelease(c->peer);
    }
}

// The flag lets this be called more than once and keeps it from removing a job that the engine has
// already taken off its list.
void CTAJob_Open::FinishOpen() {
    if (m_bRegistered && m_pEngine) m_pEngine->RemoveOpenJob(this);
    m_bRegistered = false;
}

void CTAJob_Open::FailOpen(int code, const char* text) {
    CloseAll(nullptr);
    FinishOpen();
    Fail(code, text);
}

// Ends the attempt but leaves its peer open for CloseAll. With done set, ParseAnswer ignores
// whatever still arrives for it.
void CTAJob_Open::CandidateFailed(TAOpenCandidate* c, int type, int code, const char* text) {
    c->done = true;
    c->doneTime = clibGetTimeMillis();
    c->success = false;
    c->errType = type;
    c->errCode = code;
    CopyText(c->errText, sizeof(c->errText), text);
}

// A connect that cannot start is noted on its candidate only, but a missing peer fails the whole
// job, so a caller that goes on afterwards must test IsCompleted.
void CTAJob_Open::ConnectHost(const CTAHost& host) {
    CTAPeer* peer = m_pEngine ? m_pEngine->CreatePeer(m_pOwner) : nullptr;
    if (!peer) {
        FailOpen(TAERR_NO_PEER, GbkText("环境故障,PEER资源不足"));
        return;
    }
    peer->m_PeerOpt = m_connOpt;
    auto candidate = std::make_unique<TAOpenCandidate>();
    candidate->host = host;
    candidate->hasHost = true;
    candidate->peer = peer;
    candidate->startTime = clibGetTimeMillis();
    TAOpenCandidate* c = candidate.get();
    // The record is in the list before Connect, so FindCandidate can match an answer. c stays
    // valid when the vector grows, as only the unique_ptr moves.
    m_candidates.push_back(std::move(candidate));

    const CTAEngineConfig& config = m_pEngine->Config();
    // The job's own timeout comes first, then the engine option for the mode, then 5000 ms.
    // m_nTaskMode must therefore be settled before a host is connected.
    int timeout = static_cast<int>(m_nConnectTimeout);
    if (!timeout) {
        timeout = m_nTaskMode == kParallel ? m_connOpt.nBalanceTimeout : m_connOpt.nSocketTimeout;
        if (!timeout) timeout = 5000;
    }
    peer->SetSocketTimeout(timeout);
    uint32_t window = m_nWindowSize ? m_nWindowSize : config.nSlidWindowSize;
    // Has to follow the copy of m_connOpt above, which would overwrite it.
    if (window) peer->m_PeerOpt.nRecvBuffer = static_cast<int>(window);
    bool ipv6 = m_bIPv6Override ? m_bUseIPv6 : host.m_bUseIPV6;
    std::string address = ConnectAddress(host, ipv6, m_strIPv6Prefix);
    TAPrintLog(3, "Connect Start.0x%p,%s:%s:%u", static_cast<void*>(this), static_cast<const char*>(host.m_strName),
               address.c_str(), static_cast<unsigned>(host.m_wPort));
    const int kind = host.m_nConnectKind ? host.m_nConnectKind : kDefaultConnectKind;
    if (!peer->Connect(host.m_strName, address.c_str(), host.m_wPort, kind, nullptr, nullptr, nullptr, 0, this)) {
        CandidateFailed(c, SKEP_ERRT_SKEP, SKEPERR_NOT_CONNECTED, GbkText("连接主站失败"));
    }
}

void CTAJob_Open::OnExecute() {
    // This state change lets one open through at a time: a second one finds the client no longer
    // idle and fails without touching it.
    if (!m_pOwner || !m_pOwner->ChangeConnState(TACLIENT_IDLE, TACLIENT_CONNECTING)) {
        Fail(TAERR_ESTABLISHED, GbkText("正在建立连接"));
        return;
    }
    // For such a client the search yields a host id only, and SetHostID closes the winning peer
    // again.
    if (m_pOwner->WorksWithoutPeer()) m_bConnectOnly = true;
    // A peer from an earlier connection is taken off both the client and the job before new ones
    // are made.
    if (GetPeer()) {
        m_pOwner->DetachPeer();
        Bind(m_pOwner, nullptr);
    }
    CloseAll(nullptr);
    m_candidates.clear();
    m_pChosen = nullptr;

    const CTACluster* cluster = HostCluster();
    if (!cluster || cluster->m_hosts.empty()) {
        // Plain Fail is enough here, since no candidate exists and the job is not yet on the
        // engine's list.
        Fail(TAERR_SERVER_CONFIG, GbkText("服务器配置错误"));
        return;
    }
    const CTACluster* own = m_pOwner->GetCluster();
    if (own && own->m_bBalance) m_bUseBalance = true;
    const CTAEngineConfig& config = m_pEngine->Config();
    if (!m_bUseBalance) m_nTaskMode = kDirect;
    else m_nTaskMode = (config.bUseMT || cluster->m_hosts.size() > 24) ? kFinder : kParallel;
    if (!m_tBalanceDeadline) m_tBalanceDeadline = NowSeconds();
    // Registered before the first connect, so that the failure paths inside StartConnects can take
    // the job off again through FinishOpen.
    m_pEngine->AddOpenJob(this, m_tBalanceDeadline);
    m_bRegistered = true;

    StartConnects(*cluster);
    // A connect that failed at once (no usable address, no socket) reports nothing more, so the
    // choice runs now rather than at the balance sweep.
    if (IsCompleted()) return;
    // The peer test skips the finder's probe records, which are done but hold no peer; one ended
    // connect is enough to run the choice.
    for (const auto& c : m_candidates) {
        if (c->peer && c->done) {
            SetHostID(false);
            return;
        }
    }
}

void CTAJob_Open::StartConnects(const CTACluster& cluster) {
    if (m_nTaskMode == kDirect) {
        const CTAHost* chosen = nullptr;
        // The loop does not stop at a match, so of two hosts with the default id the later one is
        // used. Without a match it is the first host; OnExecute has made sure there is one.
        for (const CTAHost& host : cluster.m_hosts) {
            if (host.m_nID == cluster.m_nDefHost) chosen = &host;
        }
        if (!chosen) chosen = &cluster.m_hosts.front();
        ConnectHost(*chosen);
        return;
    }
    // A single host needs no search and falls through to the parallel way; the mode is then
    // rewritten because timeouts and SetHostID depend on it.
    if (m_nTaskMode == kFinder && cluster.m_hosts.size() > 1) {
        FindAndConnect(cluster);
        return;
    }
    m_nTaskMode = kParallel;
    for (const CTAHost& host : cluster.m_hosts) {
        if (!PassesCarrier(host)) continue;
        ConnectHost(host);
        // ConnectHost may have failed the job for want of a peer, and a completed job must not
        // start more connects.
        if (IsCompleted()) return;
    }
    // Empty means that the carrier filter turned down every host.
    if (m_candidates.empty()) FailOpen(TAERR_NO_CURRENT_HOST, GbkText("配置错误,找不到当前主站设置"));
}

// The search runs inside this call, so the calling thread waits for it. Probe results become
// candidates without a peer, which SetHostID does not score; the host found is then connected as
// one more candidate, and that one decides the job.
void CTAJob_Open::FindAndConnect(const CTACluster& cluster) {
    std::vector<const CTAHost*> hosts;
    for (const CTAHost& host : cluster.m_hosts) hosts.push_back(&host);
    // The finder probes the job's own host list, so that a site's index names the host it probed.
    auto* finder = new CTAHostFinder();
    finder->Init(m_pEngine, m_pOwner, &cluster);
    // The finder's timeouts get whole seconds, 8 for a limit of 8000 ms, while its deadline is a
    // point in time in milliseconds.
    const int limit = m_pEngine->Config().nTimeLimit / 1000;
    finder->m_nConnectTimeout = limit;
    finder->m_nRecvTimeout = limit;
    finder->m_nDeadline = clibGetTimeMillis() + kFinderDeadlineMs;
    TClibStr trace;
    const int result = finder->FindNearSite(trace);
    TAPrintLog(5, "FindNearSite::%s", trace.GetString());

    const int sites = finder->m_nSiteNum;
    // Index i stands for the same host in both lists because hosts was filled in cluster order;
    // both lengths are checked.
    for (int i = 0; i < sites && static_cast<size_t>(i) < hosts.size(); ++i) {
        if (!PassesCarrier(*hosts[i])) continue;
        auto candidate = std::make_unique<TAOpenCandidate>();
        candidate->host = *hosts[i];
        candidate->hasHost = true;
        candidate->done = true;
        const FINDINFO& f = finder->m_aFindInfos[i];
        if (f.hThread) {
            // A probe still running owns its record until the finder is reaped.
            candidate->startTime = candidate->connectTime = candidate->doneTime = clibGetTimeMillis();
            candidate->errType = 1;
            candidate->errCode = 9999;
            CopyText(candidate->errText, sizeof(candidate->errText), "still probing");
        } else {
            candidate->startTime = candidate->connectTime = f.nConnectStart;
            candidate->loaderTime = candidate->doneTime = f.nProbeEnd;
            candidate->success = f.bFound != 0;
            if (!candidate->success) {
                candidate->errType = 1;
                // For a failed probe nMetric is read as the error code, for a successful one as
                // the score.
                candidate->errCode = f.nMetric;
            }
            CopyText(candidate->errText, sizeof(candidate->errText), f.szStatus);
            candidate->current = static_cast<uint32_t>(f.nCur);
            candidate->maximum = static_cast<uint32_t>(f.nMax);
            candidate->extraDelay = static_cast<uint32_t>(f.nBackDelay);
            candidate->excluded = f.bFrontException || f.bBackException;
            candidate->score = static_cast<uint32_t>(f.nMetric);
        }
        TAPrintLog(5, "FindNearSite::%d,%u,%s", i, candidate->score, candidate->errText);
        m_candidates.push_back(std::move(candidate));
    }
    // Only after the loop, since f refers to records inside the finder.
    finder->SafeDestroy();

    // The letters in the text tell the cases apart: LZ for a negative result, FI for an index not
    // below the site count, HN for one beyond the host list.
    if (result < 0) {
        FailOpen(TAERR_NO_HOST, GbkText("网络故障,查找最快主站失败(LZ)"));
    } else if (result >= sites) {
        FailOpen(TAERR_NO_HOST, GbkText("网络故障,查找最快主站失败(FI)"));
    } else if (static_cast<size_t>(result) >= hosts.size()) {
        FailOpen(TAERR_NO_HOST, GbkText("网络故障,查找最快主站失败(HN)"));
    } else {
        ConnectHost(*hosts[static_cast<size_t>(result)]);
    }
}

// Runs up to twice for a candidate: for its connect, and with nUser 1 for the answer to the load
// request sent after it.
void CTAJob_Open::ParseAnswer(CTAPeer* peer, SKEPTRANS* trans) {
    if (!m_bConnectOnly && m_pOwner) {
        CSkepPeer* current = m_pOwner->GetPeer();
        bool established = current && m_pOwner->GetConnState() == TACLIENT_ESTABLISHED;
        // GetPeer handed out a reference, which is given back before the result is looked at, so
        // both paths are covered.
        if (current) current->Release();
        if (established) {
            FailOpen(TAERR_ESTABLISHED, GbkText("连接已经建立"));
            return;
        }
    }
    TAOpenCandidate* c = FindCandidate(peer);
    // Drops late answers, those of closed peers and of attempts already ended.
    if (!c || c->done) return;
    const bool loader = trans->nUser == 1;
    const INT64 now = clibGetTimeMillis();
    if (loader) c->loaderTime = now;
    else c->connectTime = now;

    if (trans->nStatus != SKEP_ST_DELIVERED) {
        char text[128];
        std::snprintf(text, sizeof(text), kTATransportErrorText, trans->nErrType, trans->nErrCode);
        CandidateFailed(c, trans->nErrType, trans->nErrCode, text);
    } else if (loader) {
        SKEPMSG* fragment = peer->TakeMessages(trans, FALSE);
        int type = 0, code = 0;
        char text[260] = {};
        if (!fragment) {
            CandidateFailed(c, SKEPJOB_ERRT_ENGINE, TAERR_UNPACK, GbkText("数据解包错误。"));
        } else if (!CTABinaryJob::DecodeFragment(trans, peer, fragment, &type, &code, text, sizeof(text))) {
            CandidateFailed(c, type, code, text);
        } else {
            TAPrintLog(3, "Loader OK.0x%p,%s:%s:%u", static_cast<void*>(this), peer->GetConnectionText(),
                       static_cast<const char*>(c->host.m_strAddr), static_cast<unsigned>(c->host.m_wPort));
            // Marked as done before the handler gets the candidate, so what the handler writes
            // into it stands.
            c->done = true;
            c->doneTime = now;
            c->success = true;
            m_pOwner->LoaderAnswerHandler(peer, fragment, c);
        }
        if (fragment) GetModel()->FreeMsgChain(fragment);
    } else {
        TAPrintLog(3, "Connect OK.0x%p,%s:%s:%u", static_cast<void*>(this), static_cast<const char*>(c->host.m_strName),
                   static_cast<const char*>(c->host.m_strAddr), static_cast<unsigned>(c->host.m_wPort));
        // With balancing, being connected is not yet a result: the load request goes out on the
        // same peer and the candidate stays open until its answer. The time scored is thus that of
        // the load request, not of the connect.
        if (m_pOwner->HaveBalance()) {
            SKEPTRANS* request = m_pOwner->LoaderRequestBuilder(peer, 1);
            if (!request) {
                FailOpen(TAERR_NO_TRANSACTION, GbkText("事务内存不足。"));
                return;
            }
            SendTransaction(request, peer, false);
            return;
        }
        // Without a load answer both times are now, so the measured time is 0. A load of 0 and an
        // extra delay of 100 then score 9 * 10 = 90 before the host's weight.
        c->done = true;
        c->doneTime = now;
        c->success = true;
        CopyText(c->errText, sizeof(c->errText), GbkText("服务器连接正常。"));
        c->current = 0;
        c->maximum = 100;
        c->extraDelay = 100;
        c->excluded = false;
    }
    SetHostID(false);
}

void CTAJob_Open::OnUserSignal(int flags, int code, uintptr_t param1, uintptr_t param2) {
    if (code == TAJOB_SIGNAL_BALANCE) {
        // The engine took the job off its list before signalling.
        m_bRegistered = false;
        // Chooses among what has come in so far; a client that is already established is left
        // alone.
        if (m_pOwner && m_pOwner->GetConnState() != TACLIENT_ESTABLISHED) SetHostID(true);
        return;
    }
    CTAOriginJob::OnUserSignal(flags, code, param1, param2);
}

bool CTAJob_Open::EnoughAnswers(const CTAEngineConfig& config, size_t candidates, size_t scored,
                                INT64 sinceExecuteMs) {
    // SetHostID asks only when it has a winner, so with bJustNet the first scored answer is
    // enough.
    if (config.bJustNet) return true;
    size_t n;
    // A configured count is raised to at least 3 and cut to the number of candidates. Without one,
    // fewer than 6 candidates need 3 and more need half: 10 give 5, and 2 give 2.
    if (config.nReachLimit) n = std::min<size_t>(std::max<size_t>(config.nReachLimit, 3), candidates);
    else n = std::min<size_t>(candidates < 6 ? 3 : candidates / 2, candidates);
    // With a time limit the count must be exceeded, without one it need only be reached: of 10
    // candidates, 6 scores or 5.
    if (config.nTimeLimit) return sinceExecuteMs >= config.nTimeLimit || scored > n;
    return scored >= n;
}

// Scores all candidates afresh on each call. Returns true once the job needs no further choice and
// false while it waits; forced skips the waiting rules, though a single unfinished candidate is
// still waited for.
bool CTAJob_Open::SetHostID(bool forced) {
    if (IsCompleted()) return true;
    const CTACluster* hosts = HostCluster();
    const size_t hostCount = hosts ? hosts->m_hosts.size() : 0;
    const CTACluster* cluster = m_pOwner ? m_pOwner->GetCluster() : nullptr;
    const int matchWeight = !m_ownHosts.m_hosts.empty() ? m_ownHosts.m_nMatchYYSWeight
                                                         : (cluster ? cluster->m_nMatchYYSWeight : 0);
    const INT64 now = clibGetTimeMillis();

    INT64 longest = 0;
    for (auto& c : m_candidates) {
        // The longest measured time later stands in for a candidate whose times are out of order.
        if (c->done && c->doneTime >= c->connectTime) longest = std::max(longest, c->doneTime - c->connectTime);
    }
    size_t answered = 0, scored = 0, done = 0;
    TAOpenCandidate* winner = nullptr;
    m_strLoaderInfo.clear();
    for (auto& c : m_candidates) {
        if (c->done) ++done;
        if (!(c->done && c->success && c->hasHost && c->peer)) continue;
        ++answered;
        // An excluded host counts as answered, so it can complete the set, but it cannot win.
        if (c->excluded || c->extraDelay == 0xFFFFFFFFu) continue;
        ++scored;
        const uint32_t own = static_cast<uint32_t>(c->host.m_nWeightFactor);
        uint32_t weight = own;
        if (!m_strYYS.IsEmpty() && std::strstr(c->host.m_strYYS, m_strYYS)) {
            // Added to the packed weight as a whole, so the match weight has to use the same byte
            // layout.
            weight += static_cast<uint32_t>(matchWeight);
            TAPrintLog(5, "CTAJob_Open::MatchYYS.0x%p,%s,%s,%s:%u", static_cast<void*>(this),
                       static_cast<const char*>(m_strYYS), static_cast<const char*>(c->host.m_strName),
                       static_cast<const char*>(c->host.m_strAddr), static_cast<unsigned>(c->host.m_wPort));
        }
        INT64 t = c->doneTime - c->connectTime;
        if (c->doneTime < c->connectTime) t = longest ? longest : now - c->connectTime;
        c->score = Score(weight, t, c->extraDelay, c->current, c->maximum);
        // On equal scores the candidate that was added first stays the winner.
        if (!winner || c->score < winner->score) winner = c.get();
        char line[160];
        // Shows the host's own weight bytes without the match weight, although the score at the
        // end of the line includes it.
        std::snprintf(line, sizeof(line), "%u|%u|%u|%u|%u|%u|%u|%u|%u\r\n", static_cast<unsigned>(c->host.m_nID),
                      own & 0xFF, (own >> 16) & 0xFF, (own >> 8) & 0xFF, static_cast<unsigned>(t), c->current,
                      c->maximum, c->extraDelay, c->score);
        m_strLoaderInfo += line;
    }
    const size_t count = m_candidates.size();
    // Direct and finder mode have one live connect, so there is nothing to wait for; parallel mode
    // goes on until all have answered or the rules below are met.
    bool decide = forced || m_nTaskMode == kDirect || m_nTaskMode == kFinder || answered == count;
    if (!decide) {
        const CTAEngineConfig& config = m_pEngine->Config();
        // With a winner the wait is measured in milliseconds since execution, without one in whole
        // seconds past the balance deadline.
        if (winner) {
            decide = EnoughAnswers(config, count, scored, now - static_cast<INT64>(m_llExecuteTime));
        } else {
            // With every attempt failed no answer can still come, so waiting would change nothing.
            decide = done == count || NowSeconds() - m_tBalanceDeadline > config.nTimeLimit / 1000;
        }
    }
    if (!decide) return false;

    m_pChosen = winner;
    if (!winner && count == 1) {
        TAOpenCandidate* only = m_candidates.front().get();
        if (!only->done) return false;  // a direct connect waits for its own answer
        // With a single candidate its own error says more than the general text, provided both
        // type and code are set.
        if (only->errType && only->errCode) {
            CloseAll(nullptr);
            FinishOpen();
            CompleteEx(only->errType, only->errCode, "%s", only->errText);
            return true;
        }
        FailOpen(TAERR_NO_HOST, hostCount > 1 ? GbkText("网络故障,查找最快主站失败(NE)") : GbkText("网络故障,连接主站失败(NE)"));
        return true;
    }
    // Score accepts a maximum of 0, but such a host is not accepted as the winner.
    if (!winner || !winner->peer || winner->maximum == 0) {
        FailOpen(TAERR_NO_HOST, hostCount > 1 ? GbkText("网络故障,查找最快主站失败(NIL)") : GbkText("网络故障,连接主站失败(NIL)"));
        return true;
    }
    CloseAll(winner);
    if (m_bConnectOnly) {
        CloseAndRelease(winner->peer);
        // When the hook returns true the job only leaves the engine's list and is not completed
        // here; otherwise it completes below like a normal open.
        if (m_pOwner->ExtensionHook(this, static_cast<uint32_t>(winner->host.m_nID))) {
            FinishOpen();
            return true;
        }
    } else {
        // The peer is attached and bound before the state changes, so code that sees the client as
        // established finds the peer in place.
        m_pOwner->AttachPeer(winner->peer);
        Bind(m_pOwner, winner->peer);
        m_pOwner->SetConnState(TACLIENT_ESTABLISHED);
        m_pOwner->SetHostId(static_cast<uint32_t>(winner->host.m_nID));
        CTAIdentity* identity = m_pOwner->GetIdentity();
        // A host value of 5 leaves the identity's key type alone; another value replaces it and is
        // what a later touch sends.
        if (identity && winner->host.m_nPKIType != 5) identity->SetIdealPKIType(winner->host.m_nPKIType);
        TAPrintLog(3, "CTAJob_Open::SetHostID().0x%p,0x%p,%s,%s:%u", static_cast<void*>(this),
                   static_cast<void*>(winner->peer), static_cast<const char*>(winner->host.m_strName),
                   static_cast<const char*>(winner->host.m_strAddr), static_cast<unsigned>(winner->host.m_wPort));
        // The client holds the peer now; the candidate's reference goes.
        winner->peer->Release();
        winner->peer = nullptr;
    }
    // Leaves the engine's list before completing, so the balance sweep no longer finds a finished
    // job there.
    FinishOpen();
    CompleteOK("%s", "");
    return true;
}
