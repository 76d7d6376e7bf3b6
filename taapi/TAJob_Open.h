// CTAJob_Open: opens a client's connection. It takes the hosts of the client's cluster (or hosts
// given with the job), connects to one of them (direct), to all at once (parallel, the cluster's
// or the job's balance) or to the one a host finder's probe of them all chose (balance with the
// engine's "UseMT" or many hosts), lets each connected host answer the family's loader request,
// scores the answers by load and delay, keeps the best peer as the client's peer and closes the
// others.
//
// The client is "connecting" while the job runs: a second open job meanwhile fails with 10004
// "正在建立连接". The engine's heartbeat sends signal 1102 to a job still choosing past the balance
// time limit, which forces the choice among the answers so far.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "skep/SkepPeer.h"
#include "taapi/TACluster.h"
#include "taapi/TAOriginJob.h"

struct CTAEngineConfig;

// One connection attempt of an open job.
struct TAOpenCandidate {
    CTAHost host;
    bool hasHost = false;
    CTAPeer* peer = nullptr;  // one reference while the candidate holds it
    INT64 startTime = 0;      // wall-clock ms
    INT64 connectTime = 0;
    INT64 loaderTime = 0;
    bool done = false;
    INT64 doneTime = 0;
    bool success = false;
    int errType = 0;
    int errCode = 0;
    char errText[260] = {};
    // Filled by the family's loader answer (or the plain-connection defaults).
    uint32_t current = 0;
    uint32_t maximum = 0;
    uint32_t extraDelay = 0;
    bool excluded = false;
    uint32_t score = 0;
};

class CTAJob_Open : public CTAOriginJob {
    RT_DECLARE_CLASS(CTAJob_Open)
public:
    enum TaskMode { kDirect = 0, kParallel = 1, kFinder = 2 };

    CTAJob_Open();
    ~CTAJob_Open() override;

    void DelayConstruct(CTAEngine* engine, CTAClient* client, int jobType, DWORD jobFlags, void* userData) override;
    int _set(const char* name, va_list args) override;
    void _get(const char* name, va_list args) override;

    // The score of an answer (lower is better): load and delay, less the host's bonus (weight
    // bits 0-7) and penalty (bits 16-23, both at most 100), with the delay's slack (bits 8-15).
    static uint32_t Score(uint32_t weight, INT64 elapsedMs, uint32_t extraDelay, uint32_t current,
                          uint32_t maximum);
    // A host's address to connect to: IPv4, its IPv6 address, or the IPv4 address behind an
    // IPv4-to-IPv6 prefix.
    static std::string ConnectAddress(const CTAHost& host, bool useIPv6, const std::string& prefix);

    // With a winner among several parallel answers: whether the choice may end before every
    // candidate answered ("JustNet", the time limit, or more than the reach limit scored; without a
    // time limit, as many as the reach limit).
    static bool EnoughAnswers(const CTAEngineConfig& config, size_t candidates, size_t scored, INT64 sinceExecuteMs);
    int GetTaskMode() const { return m_nTaskMode; }
    // The hosts the job chooses from: its own list when it was given hosts, else its client's
    // cluster (null without either). Clients that connect by themselves look their host up here.
    const CTACluster* HostList() { return HostCluster(); }
    size_t CandidateCount() const { return m_candidates.size(); }

protected:
    void OnExecute() override;
    void ParseAnswer(CTAPeer* peer, SKEPTRANS* trans) override;
    void OnUserSignal(int flags, int code, uintptr_t param1, uintptr_t param2) override;

    // Chooses among the answers (forced: now, with what is there). Returns true once decided.
    bool SetHostID(bool forced);
    // Completes the job, leaving the engine's list of running open jobs.
    void FailOpen(int code, const char* text);
    void FinishOpen();

    bool m_bUseBalance = false;
    bool m_bConnectOnly = false;
    int m_nTaskMode = kDirect;
    std::vector<std::unique_ptr<TAOpenCandidate>> m_candidates;
    TAOpenCandidate* m_pChosen = nullptr;
    CTACluster m_ownHosts;
    TClibStr m_strYYS;
    std::string m_strLoaderInfo;
    uint32_t m_nConnectTimeout = 0;
    INT64 m_tBalanceDeadline = 0;
    SKEPPEEROPT m_connOpt;
    uint32_t m_nWindowSize = 0;
    bool m_bIPv6Override = false;
    bool m_bUseIPv6 = false;
    std::string m_strIPv6Prefix;
    bool m_bRegistered = false;

private:
    const CTACluster* HostCluster();
    bool PassesCarrier(const CTAHost& host);
    // Connects the host of direct mode, the hosts of parallel mode or the host the finder chose.
    void StartConnects(const CTACluster& cluster);
    void ConnectHost(const CTAHost& host);
    // Probes the hosts with a host finder and connects the one it chose.
    void FindAndConnect(const CTACluster& cluster);
    TAOpenCandidate* FindCandidate(CSkepPeer* peer);
    void CandidateFailed(TAOpenCandidate* c, int type, int code, const char* text);
    void CloseAll(const TAOpenCandidate* keep);
    void AddOwnHost(const char* name, const char* address, int port, int weight, const char* ipv6, bool useIPv6);
};
