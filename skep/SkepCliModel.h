#pragma once
// The SKEP client model runs the layer: completion ports, the IO worker threads that take every
// finished operation off them and drive the peers, and a timer thread for heartbeats, transaction
// time-outs and the sweep of waiting jobs. It owns the record heaps, the model-wide connection and
// transaction counters, the lists through which jobs are finished and signalled, and the table of
// clients that own peers.
//
// Life cycle: constructed -> Startup -> running -> Shutdown (threads ended) -> Cleanup (every peer
// closed, every transaction, job and signal delivered or aborted, ports and heaps gone) -> the last
// Release deletes it. Peers hold model references.

#include <atomic>
#include <deque>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "clib/CLiteThread.h"
#include "clib/ISysRSManager.h"
#include "platform/sys/SecretString.h"
#include "skep/SkepJob.h"
#include "skep/SkepPeer.h"
#include "skep/SkepTrans.h"
#include "skep/SslConn.h"

class CSkepClient;
class THeapList;

// Message numbers of the model's start-up failures.
enum : int {
    MSG_SKEP_PORT_FAILED = 20300,
    MSG_SKEP_TIMER_FAILED = 20302,
};

class CSkepCliModel {
public:
    CSkepCliModel(ISysRSManager* rsm, int reserved, int workers);
    virtual ~CSkepCliModel();
    CSkepCliModel(const CSkepCliModel&) = delete;
    CSkepCliModel& operator=(const CSkepCliModel&) = delete;

    void AddRef();
    void Release();

    virtual BOOL Startup(char* errorText, int size);
    // Ends the IO threads (waiting without limit; OnShutdownTimeout once the seconds pass) and
    // the timer thread.
    virtual BOOL Shutdown(int seconds);
    virtual void Cleanup();

    virtual void* CreateSSLSession(const char* name, const char* host, uint16_t port, int mode,
                                   const SslConnOption* option, const SslConnString* text,
                                   const SslConnFlags* flags, BOOL* sslError, char* text_out, int size);
    virtual void ReleaseSSLSession(void* session);
    virtual void OnPortError(DWORD code) { (void)code; }
    virtual void OnShutdownTimeout() {}
    virtual void OnHeartBeatTimer(CThdCtx* ctx);
    virtual void OnTimerTick(CThdCtx* ctx) { (void)ctx; }
    // Whether OnTimerTick has work on every tick; a model without it lets the timer thread sleep
    // until the next heartbeat, peer check or sweep.
    virtual BOOL WantsEveryTick() const { return FALSE; }
    virtual void CheckPeerTimeouts();
    virtual void SweepJobTimeouts(int port);
    virtual void OnJobFinished(CSkepJob* job);
    virtual void OnAsyncJobFinished(CSkepJob* job) { (void)job; }

    // --- settings (before Startup)
    void SetPerWorkerPorts(BOOL on) { m_bPerWorkerPorts = on; }
    void SetTimer(BOOL on) { m_bTimer = on; }
    void SetHeartbeatFactor(int factor) { m_nHeartbeatFactor = factor; }
    void SetPeerTimeouts(BOOL on) { m_bPeerTimeouts = on; }
    void SetJobTimeout(int ms) { m_nJobTimeout = ms; }
    void SetQueueDepth(int depth) { m_nQueueDepth = depth; }
    int GetQueueDepth() const { return m_nQueueDepth; }
    // The timer's tick (100 ms); tests shorten it.
    void SetTimerTickMs(int ms) { m_nTickMs = ms; }
    void SetCompletionQueue(CSkepJobQueue* queue) { m_pCompletionQueue = queue; }
    CSkepJobQueue* GetCompletionQueue() const { return m_pCompletionQueue; }
    SKEPPEEROPT m_PeerOpt;

    // --- records (used by peers, jobs and the IO threads)
    SKEPTRANS* AllocTransaction(DWORD connNo, int kind, int user);
    void AddRefTransaction(SKEPTRANS* trans);
    void FreeTransaction(SKEPTRANS* trans);
    void BindTransaction(SKEPTRANS* trans, CSkepPeer* peer, CSkepCaller* caller);
    void ReleaseBinding(SKEPTRANS* trans);
    void SetInFlight(CSkepPeer* peer, SKEPTRANS* trans);
    void UnsetInFlight(SKEPTRANS* trans);
    BOOL RequestDelivery(CSkepPeer* peer);
    SKEPMSG* AllocMsg(bool withBuffer);
    void FreeMsgChain(SKEPMSG* chain);
    BOOL GrowMsgBuffer(SKEPMSG* msg, int size, int keep);
    BOOL FitMsgBuffer(SKEPMSG* msg, int length);
    static void AppendMsg(SKEPMSG** chain, SKEPMSG* msg);
    static void SetTransError(SKEPTRANS* trans, int status, int errType, int code, const char* text);

    // --- jobs
    void RegisterTimed(CSkepJob* job);
    BOOL PostJobMessage(CSkepJob* job, int code, uintptr_t param1, uintptr_t param2);
    void PostJobFinish(CSkepJob* job);

    // --- clients
    void RegisterClient(CSkepClient* client, int count);
    size_t ClientCount();

    DWORD NextConnNo();
    DWORD NextTransId();
    CIocpInst* PortOf(DWORD linkId);
    int PortCount() const { return static_cast<int>(m_ports.size()); }
    ISysRSManager* GetRSManager() const { return m_pRSM; }
    std::recursive_mutex& ModelLock() { return m_lock; }
    size_t ActivePeerCount();
    size_t InFlightCount();
    LONG GetRefCount() const { return m_nRef; }
    int RunningIoThreads() const { return m_nRunningIo.load(); }

    std::atomic<DWORD> m_dwBytesSent{0}, m_dwBytesRecv{0};

    // --- error texts
    // Writes the text of an error code of a range into buffer; FALSE to fall back to the
    // language file's text.
    typedef BOOL (*PFN_SKEP_ERROR_TEXT)(int codeInRange, char* buffer, int size);
    // With a text: "text(type,code)". SKEP errors: a registered range's function, else the
    // language file; system errors "<SYS:code>"; anything else empty.
    char* GetErrorText(int errType, int code, const char* text, char* buffer, int size);
    // Replaces the function of the same range, removes the range for NULL, or adds it.
    void RegisterErrorText(int firstCode, int endCode, PFN_SKEP_ERROR_TEXT function);

    // --- key pairs and certificates
    // The registry key ("company/product") whose "PKI" section caches generated key pairs.
    void SetRegistryName(const char* name) { m_registryName = name ? name : ""; }
    // The key that obscures cached key pairs; by default the setting kKeyCacheKeySetting, whose
    // value is the stored format's.
    static constexpr const char* kKeyCacheKeySetting = "Tokens.key_cache_key";
    void SetKeyCacheKey(const char* text) { m_keyCacheKey.assign(text ? text : ""); }
    // The cached pair of the type and size index, read from the registry or generated and stored.
    BOOL GetCachedKeyPair(int keyType, int sizeIndex, BYTE* publicKey, BYTE* privateKey);
    // Every "<directory>*.pfx" file; the directory ends with its separator.
    int LoadCertificates(const char* directory);
    // Registers the file's key under its title cut at the first "." ("bank.rsa.pfx" -> "bank").
    BOOL LoadCertificate(const char* file);
    BOOL AddCertificate(const char* name, int keyType, int hashAlgorithm, const BYTE* key);
    BOOL FindCertificate(const char* name);
    // Copies the name (as loaded) and key of the first certificate with that name.
    BOOL GetCertificate(const char* name, std::string* storedName, std::vector<BYTE>* key);
    void UnloadCertificate(const char*) {}
    // With a certificate of that name: its signature check. Without one the answer is FALSE,
    // unless servers that do not sign are allowed, when an empty signature passes.
    BOOL VerifyWithCertificate(const char* name, const void* data, int length, const BYTE* signature, int sigLength);
    void SetAllowUnsignedServers(BOOL allow) { m_bAllowUnsigned = allow; }

private:
    friend class CSkepPeer;
    struct Worker {
        CSkepCliModel* model;
        int index;
        std::shared_ptr<TThreadRecord> thread;
    };
    struct PortLists {
        CIocpInst* port = nullptr;
        std::list<CSkepJob*> timed;
        std::deque<CSkepJob*> finish;
        std::deque<SKEPTRANS*> signals;
    };

    static DWORD IoThreadProc(void* param);
    static DWORD TimerThreadProc(const CLiteThread::Self& self, void* param);
    void IoThread(Worker* worker);
    void TimerThread(const CLiteThread::Self& self);
    // Hands a socket completion to its peer under the peer lock; returns the first transaction of
    // the delivery the peer asked of this thread (taken off its done list), or NULL.
    SKEPTRANS* Dispatch(CThdCtx* ctx, CSkepPeer* peer, SKEPTRANS* trans, BOOL ok, DWORD bytes, DWORD error);
    void HandleCompletion(CSkepPeer* peer, SKEPTRANS* trans, BOOL ok, DWORD bytes, DWORD error);
    bool TakeInFlight(SKEPTRANS* trans, CSkepPeer** peer);
    // Delivers the peer's done list, starting with first (already taken off it) when given.
    void Deliver(CThdCtx* ctx, CSkepPeer* peer, SKEPTRANS* first = nullptr);
    void RunFinishList(PortLists& lists);
    void RunSignalList(PortLists& lists, BOOL cancelled);
    void PostPacket(CSkepPeer* peer, PortLists& lists, int event);
    PortLists& ListsOf(DWORD linkId);
    std::vector<CSkepPeer*> CollectPeers(bool connectedOnly);
    void ReleasePeers(std::vector<CSkepPeer*>& peers);
    // Links the peer into the active list or out of it as its binding count says.
    void SyncActiveLink(CSkepPeer* peer);
    void LinkInFlightLocked(SKEPTRANS* trans);
    void UnlinkInFlightLocked(SKEPTRANS* trans);
    THeapList* HeapFor(int kind);
    void DestroyHeaps();

    ISysRSManager* m_pRSM;
    volatile LONG m_nRef = 1;
    int m_nWorkers;
    std::vector<std::unique_ptr<Worker>> m_workers;
    std::atomic<int> m_nRunningIo{0};
    BOOL m_bPerWorkerPorts = FALSE;
    int m_nJobTimeout = 15000;
    BOOL m_bTimer = FALSE;
    int m_nHeartbeatFactor = 10;
    BOOL m_bPeerTimeouts = FALSE;
    int m_nTickMs = 100;
    CSkepJobQueue* m_pCompletionQueue = nullptr;
    std::map<CSkepClient*, int> m_clients;
    std::vector<PortLists> m_lists;
    std::vector<CIocpInst*> m_ports;
    std::recursive_mutex m_lock;
    int m_nQueueDepth = -1;
    // Peers with bound transactions, linked through the peers themselves (under m_lock): a call
    // makes its peer active and idle again, which must not cost a hash node each time.
    CSkepPeer* m_pActivePeers = nullptr;
    size_t m_nActivePeers = 0;
    // Records handed to a port, linked through the records, under a lock of their own that
    // nothing is called under: every socket operation enters and leaves it.
    std::mutex m_inFlightLock;
    SKEPTRANS* m_pInFlight = nullptr;
    size_t m_nInFlight = 0;
    // Request records given back with their two message heads, taken again by the next request
    // (linked through pNext of the request head), and first-class message buffers given back,
    // taken again by the next message that needs one: a call frees and makes again a record, two
    // heads and two buffers, which through the heaps costs a lock and a search each way apiece.
    // Open from Startup until the heaps go.
    static constexpr int kSpareRequests = 16;
    static constexpr int kSpareBuffers = 32;
    std::mutex m_spareLock;
    bool m_bSpareOpen = false;
    SKEPTRANS* m_pSpare = nullptr;
    int m_nSpare = 0;
    TRSBuffer m_spareBuffers[kSpareBuffers];
    int m_nSpareBuffers = 0;
    SKEPTRANS* TakeSpareRequest();
    bool KeepSpareRequest(SKEPTRANS* trans);
    void ReleaseMsgBuffer(TRSBuffer& buf);
    void FreeSpares();
    CLiteThread m_timer;
    std::atomic<DWORD> m_dwConnCounter{0}, m_dwTransCounter{0};
    THeapList* m_heapTrans = nullptr;
    THeapList* m_heapMsg = nullptr;
    THeapList* m_heapMessage = nullptr;
    THeapList* m_heapSignal = nullptr;
    std::unique_ptr<CSSLProviderAPI> m_pSslProvider;

    struct ErrorRange {
        int first, end;
        PFN_SKEP_ERROR_TEXT function;
    };
    std::vector<ErrorRange> m_errorRanges;

    struct Certificate {
        std::string name;
        int keyType;
        int hashAlgorithm;
        std::vector<BYTE> key;
    };
    // One cached pair as stored: valid flag, key type at 4, size index at 8, creation time at
    // 16, the public key blob at 24 and the private one at 1048.
    struct KeyCacheEntry {
        BYTE bytes[4120] = {};
    };
    std::mutex m_keyCacheLock;
    std::string m_registryName;
    // Empty: the setting kKeyCacheKeySetting.
    sys::SecretString m_keyCacheKey;
    std::map<int, std::unique_ptr<KeyCacheEntry>> m_keyCache;
    std::vector<Certificate> m_certificates;
    BOOL m_bAllowUnsigned = FALSE;
};
