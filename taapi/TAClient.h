// CTAClient: the base of every engine client, one logical connection of one protocol family to
// one cluster. It is a SKEP client owning at most one peer, a run-time-class object made by the
// engine from a client type name, and the qor::taapi::IClient handed to the host.
#pragma once

#include <atomic>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>

#include "skep/SkepClient.h"
#include "taapi/RTObject.h"
#include "taapi/TAObject.h"

class CTAEngine;
class CTACluster;
class CTAIdentity;
class CTAJob;
class CTAPeer;
struct JsonVariant;
struct FINDINFO;
struct IPADDR16;
struct SKEPMSG;
struct SKEPTRANS;
struct TAOpenCandidate;

// A client's job filter: sees each job completed on the client (user data, the job, out: a
// follow-up job to execute). 0 keeps the chain going, kTAFilterPass lets the job travel on to its
// queue, anything else ends the chain with the finished job's error.
using PFN_TA_JOB_FILTER = int (*)(void* userData, qor::taapi::IJob* job, qor::taapi::IJob** next);
constexpr int kTAFilterPass = 21114;

enum : uint32_t {
    TACLIENT_IDLE = 1,
    TACLIENT_CONNECTING = 2,
    TACLIENT_ESTABLISHED = 3,
};

class CTAClient : public CSkepClient, public CRTObject, public qor::taapi::IClient {
    RT_DECLARE_CLASS(CTAClient)
public:
    CTAClient() = default;
    ~CTAClient() override = default;

    // The client object behind a host's interface, null for null or a foreign object.
    static CTAClient* FromIClient(qor::taapi::IClient* client) { return taapi_rt::MemoDynamicCast<CTAClient>(client); }
    qor::taapi::IClient* ToIClient() { return this; }

    // Binds the client to its engine with its serial number; the job time-out becomes the engine's.
    virtual void Attach(CTAEngine* engine, DWORD number);
    virtual void SetCluster(CTACluster* cluster);

    void _release() override;
    int _set(const char* name, va_list args) override;
    void _get(const char* name, va_list args) override;

    CTAEngine* GetEngine() const { return m_pEngine; }
    DWORD GetNumber() const { return m_dwLinkId; }
    uint32_t GetClusterId() const { return m_nClusterId; }
    uint32_t GetJobTimeout() const { return m_nJobTimeout; }
    uint32_t GetConnState();
    void SetConnState(uint32_t state);
    // connecting -> idle when a connecting job failed; other states stay.
    void ResetConnecting();

    // Routes a finished job past the host's queue (protocol families); TRUE when consumed.
    virtual BOOL FilterCompletionJob(CSkepJob* job) {
        (void)job;
        return FALSE;
    }

    // --- what the protocol families override
    virtual BOOL WorksWithoutPeer() { return FALSE; }
    virtual BOOL HaveBalance() { return m_bHaveBalance ? TRUE : FALSE; }
    virtual void SetCloseFlag() { m_bCloseFlag = true; }
    virtual void ClearCloseFlag() { m_bCloseFlag = false; }
    virtual BOOL Connect() { return FALSE; }
    virtual BOOL Disconnect() { return FALSE; }
    virtual BOOL IsReady() { return FALSE; }
    // Client groups pick the ready client with the smallest load.
    virtual int GetLoad() { return 0x7FFFFFFF; }
    virtual int ExtensionHook(CSkepJob* job, uint32_t hostId) {
        (void)job;
        (void)hostId;
        return 0;
    }
    virtual void SetSessionKeyExchanged(bool exchanged) { m_bSessionKeyExchanged = exchanged; }
    // A value of a client group's configuration that only the family keeps (the RPC family's
    // "ServerID", "Domain", "FromExtern", "Partition", "MSFlag"; the INet family's account texts
    // "BTYPE", "ATYPE", "SID", "RYYB", "LYYB"), as written there. The base keeps none.
    virtual void SetGroupValue(const char* key, const char* value) {
        (void)key;
        (void)value;
    }
    // The engine's cluster record of this client, null when the engine has none with its id.
    virtual CTACluster* GetCluster();

    // The class of the identity the engine makes for this client (each family names its own;
    // CTAIdentity when none is named).
    const RTCLASS* GetIdentityClass() const { return m_pIdentityClass; }
    // The client's identity (shared with its clones), null before the engine gave it one.
    CTAIdentity* GetIdentity() const { return m_pIdentity; }
    // Takes over one reference of the identity.
    void SetIdentity(CTAIdentity* identity) { m_pIdentity = identity; }

    // --- the family's requests and answers; the base builds and reads none.
    // A balance probe's body for the host finder: written into body (room bytes), with the
    // request number and the body's length.
    virtual BOOL BalanceRequestBuilder(BYTE* body, int room, const IPADDR16& local, UINT64 mac, uint16_t* request,
                                       int* length);
    // Fills the probe record (MAX, CUR, delays) from a balance answer's body.
    virtual BOOL BalanceAnswerHandler(const BYTE* body, int length, FINDINFO* info);
    // The open job's loader request on a fresh peer, and its answer into the candidate's figures.
    virtual SKEPTRANS* LoaderRequestBuilder(CTAPeer* peer, int user);
    virtual BOOL LoaderAnswerHandler(CTAPeer* peer, SKEPMSG* answer, TAOpenCandidate* candidate);
    virtual SKEPTRANS* HeartBeatRequestBuilder(CTAPeer* peer, int user);
    virtual BOOL HeartBeatAnswerHandler(CTAPeer* peer, SKEPMSG* answer);
    virtual SKEPTRANS* CloseRequestBuilder(CTAPeer* peer, int user);
    virtual BOOL CloseAnswerHandler(CTAPeer* peer, SKEPMSG* answer);
    // Under the client lock: moves the connection state from one value to another. FALSE (and no
    // change) when the state is not `from`.
    BOOL ChangeConnState(uint32_t from, uint32_t to);

    uint32_t GetFamily() const { return m_nFamily; }
    uint32_t GetFamilyValue() const { return m_nFamilyValue; }
    uint8_t GetHeadVersion() const { return m_cHeadVersion; }
    bool GetCloseFlag() const { return m_bCloseFlag; }
    bool IsSessionKeyExchanged() const { return m_bSessionKeyExchanged; }
    // "VerifySignOfServ": the touch checks the server key's signature (on by default).
    bool GetVerifySignOfServ() const { return m_bVerifySignOfServ; }
    uint32_t GetHostId() const { return m_nHostId; }
    void SetHostId(uint32_t hostId) { m_nHostId = hostId; }
    void* GetClientData() const { return m_pClientData; }
    const char* GetUID() const { return m_szUID; }
    const std::string& GetMachineInfo() const { return m_strMachineInfo; }
    const std::string& GetMachineInfoItem() const { return m_strMachineInfoItem; }

    // The machine information text ("MachineInfo" read): the host's text when set, else the
    // 29 fields from the engine's machine record, the current peer and "MachineInfoItem".
    std::string ComposeMachineInfo();

    // After the peer closed: routes forgotten, close flag cleared, established back to idle.
    void ResetOnClose();

    // --- the job filter (held under the client lock)
    void AddJobFilterClass(const RTCLASS* cls);
    void RemoveJobFilterClass(const RTCLASS* cls);
    bool IsJobFilterClass(const RTCLASS* cls);
    void GetJobFilterProc(PFN_TA_JOB_FILTER* proc, void** data);
    void SetJobFilterProc(PFN_TA_JOB_FILTER proc, void* data);
    // The job the filter chain began with (one client reference), null when no chain runs.
    CSkepJob* GetBeginFilterJob();
    void SetBeginFilterJob(CSkepJob* job);

    // --- route values some calls carry between requests, per route key, with a lifetime
    // The stored value of the key when it was used within lifetime seconds (its time becomes now);
    // an older value is forgotten. Copies at most size - 1 characters and terminates.
    bool LookupRoute(char* buffer, size_t size, const char* key, int lifetime, INT64 now);
    void StoreRoute(const char* key, const char* value, INT64 now);
    size_t RouteCount();
    // A call that the engine's route rules name carries its route key's value as "RI", or asks
    // the server for one with "RIR" "1".
    void AddRouteInfo(JsonVariant* request, const char* call, INT64 now);
    // Keeps the "RI" of a call's answer (empty without an answer) under the call's route key.
    void SaveRouteInfo(const char* call, const char* answer, int length, INT64 now);

protected:
    // SKEP objects end in their class's pool.
    void Destroy() override;
    // "InternetIp": "address,port" for the current peer.
    void SetInternetAddress(const char* text);
    // The options that the client's identity keeps.
    static bool IsIdentityOption(const char* name);
    void SetIdentityOption(const char* name, va_list args);
    // The "_get" options that read the current peer; FALSE for another name.
    BOOL GetPeerOption(const char* name, va_list args);

    void* m_pClientData = nullptr;
    bool m_bConnectRequested = false;
    const RTCLASS* m_pIdentityClass = nullptr;
    uint32_t m_nFamily = 0xFFFF;
    uint32_t m_nFamilyValue = 0;
    uint8_t m_cHeadVersion = 0;
    // Set and cleared by a close on an IO thread and by the job that opens the link again.
    std::atomic<bool> m_bCloseFlag{false};
    CTAIdentity* m_pIdentity = nullptr;
    bool m_bKeepAlive = true;
    uint32_t m_nHostId = 0;
    PFN_TA_JOB_FILTER m_pfnJobFilter = nullptr;
    void* m_pJobFilterData = nullptr;
    std::set<const RTCLASS*> m_jobFilterClasses;
    CSkepJob* m_pJobBeginFilter = nullptr;
    std::mutex m_routeLock;
    struct RouteValue {
        std::string text;
        INT64 time = 0;
    };
    std::unordered_map<std::string, RouteValue> m_routes;
    // Set by the touch's answer and cleared on a close (IO threads), read by the next touch.
    std::atomic<bool> m_bSessionKeyExchanged{false};
    uint32_t m_nQSID = 0;
    char m_szQSID[32] = {};
    uint32_t m_nInputUIDType = 0;
    char m_szUID[64] = {};
    std::string m_strMachineInfo;
    char m_szQorPName[64] = {};
    char m_szQorUName[64] = {};
    char m_szQorUToken[64] = {};
    bool m_bHaveBalance = true;
    bool m_bVerifySignOfServ = true;
    std::string m_strMachineInfoItem;

    CTAEngine* m_pEngine = nullptr;
    uint32_t m_nClusterId = 0;
    uint32_t m_nJobTimeout = 10000;
    std::recursive_mutex m_lock;
    uint32_t m_nConnState = TACLIENT_IDLE;
};

// The INet family's client class (or one derived from it): it carries account values.
bool IsINetClient(const CTAClient* client);
