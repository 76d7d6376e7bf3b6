// CTAEngine: the transaction engine. It is the core's resource manager and its SKEP client model
// at once, configured from one XML text ("TAEngine" element), and owns the default job queue, the
// named queues, the cluster list, the run-time class pools, the timed and open job lists and the
// relation-module callback. Hosts reach it only through the facade qor::taapi::Engine.
//
// Life: CreateInstance -> StartupEx -> ShutDown -> ClearupEx -> the facade's Release drops the
// model reference that keeps the engine; clients and peers hold further model references, so the
// engine ends with the last of them. The facade's Release runs whatever of ShutDown and ClearupEx
// the host left out, since nothing else would part a client from its peer.
#pragma once

#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <atomic>
#include <vector>

#include "clib/CSysRSManager.h"
#include "skep/SkepCliModel.h"
#include "taapi/TACluster.h"
#include "taapi/TAClassPools.h"
#include "taapi/TAEngineConfig.h"
#include "taapi/TAMachineInfo.h"
#include "taapi/TAObject.h"
#include "taapi/TASkepJobQueue.h"

class CTAJob;
class CTAClient;
class CTAClientGroup;
class CTAPeer;
class CTARpcUserInfo;
class CXMLCore;
struct XMLNODE;

namespace qor::taapi {
class Engine;
}

// One row of the job class table: the name a host gives CreateJob, and the class's record (null
// while the class is not part of this build).
struct TAJobClassRow {
    const char* name;
    const RTCLASS* (*record)();
};

// What an engine gives the maker of its TC client model, from its "TCAPI" section.
struct TATcModelSetup {
    // Absolute paths; a relative one lies in the engine's home folder, and an empty one is that
    // folder. The work path is empty only when neither is set: the caches then stay in memory.
    std::string homePath;
    std::string workPath;
    const char* org = nullptr;  // null: the model's own names
    const char* uid = nullptr;
    const char* localCfg = "";
    int codePage = 936;
};

// A call route of "JobOptionRIGroup": calls of that name go to the cluster named.
struct TACallRoute {
    std::string call;
    std::string cluster;
    int expireTime = 900;
};

class CTAEngine : public CSysRSManager, public CSkepCliModel {
public:
    static constexpr int kVersion = 10100010;
    static constexpr const char* kDefaultQueueName = "__Default_JQ__";

    // The facade with its engine, built from the configuration text (null or empty: defaults).
    static qor::taapi::Engine* CreateInstance(const char* xml, int length, const char* homeFolder,
                                              const char* logFolder);

    CTAEngine(const char* xml, int length, const char* section, const char* homeFolder, const char* logFolder);
    ~CTAEngine() override;

    // The configuration step: clusters, log, certificates, key path, routes.
    void ApplyConfig(const char* xml, int length);
    void SetOwner(qor::taapi::Engine* facade) { m_pFacade = facade; }
    qor::taapi::Engine* GetOwner() const { return m_pFacade; }

    // --- options (the facade forwards Set and Get here)
    int _set(const char* name, va_list args);
    void _get(const char* name, va_list args);

    // --- life
    BOOL StartupEx(char* message, int length);
    void ShutdownEx(int seconds);
    BOOL IsStarted() const { return m_bStarted; }

    // --- jobs
    qor::taapi::IJob* CreateJob(qor::taapi::IClient* client, const char* jobClass, int jobType, DWORD jobFlags,
                                void* userData, qor::taapi::IJobQueue* queue);
    // The job's CRTObject part, made in its class's pool and given its second-stage construction.
    CRTObject* CreateObject(CTAClient* owner, const RTCLASS* cls, int jobType, DWORD jobFlags, void* userData);
    // The same, giving the object as a job too (null when it is none).
    CRTObject* CreateObject(CTAClient* owner, const RTCLASS* cls, int jobType, DWORD jobFlags, void* userData,
                            CTAJob** job);
    // A client of one of the five client types ("CT_INET", "CT_RPC", "CT_5X", "CT_5XH", "CT_CTP") on
    // the cluster of that id, else the first active cluster; null for another type, without any
    // cluster, or when the type's family is not part of this build. One reference for the caller.
    CTAClient* CreateClient(const char* type, int clusterId);
    // Binds a client type to its family's client and identity classes for every engine made
    // afterwards (the protocol families call it once, before the first CreateInstance): an engine
    // gives the bound classes their pools while it is built, so that the client groups of its
    // configuration find them. Binding a type again to the same classes is accepted; FALSE for
    // another type name, a null client class or a type already bound to other classes.
    static BOOL BindClientFamily(const char* type, const RTCLASS* client, const RTCLASS* identity);
    // Ends the type's binding for engines made afterwards.
    static void UnbindClientFamily(const char* type);
    // Gives a row of the job class table that this library leaves empty (the protocol families'
    // jobs) its class, for every engine made afterwards. The same class again is accepted; FALSE
    // for a name that is not such a row or a row already bound to another class.
    static BOOL BindJobClass(const char* name, const RTCLASS* cls);
    // A pushed-message class every engine made afterwards registers at start-up (see
    // RegisterPushingJobClass). FALSE for a key already bound to another class.
    static BOOL BindPushingJobClass(int version, int msgType, uint16_t command, const RTCLASS* cls);
    // The maker of the TC client model, for every engine made afterwards (the TC library binds it
    // once, before the first CreateInstance; null unbinds). An engine whose "TCAPI" section is
    // enabled calls it while it is built and keeps the model it returns for its whole life.
    using TcModelMaker = CSkepCliModel* (*)(CTAEngine* engine, const TATcModelSetup& setup);
    static void BindTcModelMaker(TcModelMaker maker);
    // The engine's TC client model, null when its TC library is off or not part of this build.
    CSkepCliModel* TcModel() const { return m_pTcModel; }
    // The set-up its configuration gives the TC client model.
    TATcModelSetup TcModelSetup() const;
    // The same binding for this engine only, after it was built (a family that joins late, tests).
    // A null identity class means CTAIdentity. FALSE for another type name, a type already bound
    // or a class that cannot get a pool.
    BOOL SetClientClass(const char* type, const RTCLASS* cls, const RTCLASS* identity = nullptr);
    // A client of a registered client class, attached to this engine with the next client number
    // and given a new identity of the client's identity class.
    CTAClient* CreateClientObject(const RTCLASS* cls);
    // Another client of the existing client's class with a new number, sharing its identity.
    CTAClient* CloneClient(CTAClient* existing);
    // The client class bound to a client type name, null when none.
    const RTCLASS* ClientClassOf(const char* type) const;

    // --- preconfigured client groups
    // A ready client of the named group with one reference for the caller, null when the group is
    // unknown or none of its clients is ready.
    CTAClient* QueryClient(const char* group);
    // The group of that name (the engine keeps it), null when none.
    CTAClientGroup* FindGroup(const char* name);

    // --- RPC users
    // A user record filled from the access point's report, registered under its id (the high 32
    // bits of the session word, or the next free id when those are 0). The caller owns the
    // creation reference. Null when the id is taken or no record could be had.
    CTARpcUserInfo* CreateRpcUser(const char* userData, const char* firstName, const char* secondName,
                                  const char* firstAddr, const char* secondAddr, const char* mac, int value,
                                  const char* version, UINT64 sessionWord);
    void RemoveRpcUser(unsigned userId);
    // Empties the user and transaction-id maps; for the host's clean-up after ShutDown.
    void ClearRpcUser();
    // The record of the id with one reference added, or null.
    CTARpcUserInfo* GetRpcUser(unsigned userId);
    // The record of the organisation id and user id with one reference added, or null.
    CTARpcUserInfo* FindRpcUser(uint32_t orgId, const char* uid);
    CTARpcUserInfo* CreateRpcUserObject();
    void NewTransID(CSkepJob* job, uint32_t transId, unsigned userId);
    CTARpcUserInfo* GetUserByTransID(uint32_t transId);
    void RemoveTransID(uint32_t transId);
    int GetUserCount();
    // A peer for the client: bound to this model, with the client's family, family value, head
    // version and number, and the engine's peer key. One reference for the caller.
    CTAPeer* CreatePeer(CTAClient* client);
    // Returns the object to its class's pool; objects of other kinds are left alone.
    void DestroyObject(CRTObject* object);
    // Adds a job class of a protocol family to the table (before any CreateJob). FALSE when the
    // name is taken or the class cannot get a pool.
    BOOL AddJobClass(const char* name, const RTCLASS* cls);
    const RTCLASS* FindJobClass(const char* name) const;
    static const TAJobClassRow* JobClassTable();

    BOOL RegisterJob(const RTCLASS* cls) { return m_jobPools.Register(cls, m_config.nMinUnit); }
    BOOL RegisterClient(const RTCLASS* cls) { return m_clientPools.Register(cls, m_config.nMinUnit); }
    BOOL RegisterIdentity(const RTCLASS* cls) { return m_identityPools.Register(cls, m_config.nMinUnit); }
    // Pushed messages of (family, message type, command) become jobs of the class; a family of
    // 0xFFFF stands for any family. A key registered again keeps its first class (FALSE).
    BOOL RegisterPushingJobClass(int version, int msgType, uint16_t command, const RTCLASS* cls);
    // The class of the family's own key, else of the any-family key; null without either.
    const RTCLASS* FindPushingJobClass(int version, int msgType, uint16_t command) const;
    CTAClassPools& JobPools() { return m_jobPools; }

    // Timed jobs are delivered once due (each heartbeat) or at shut-down; open jobs still
    // searching past the balance time limit get signal 1102.
    BOOL AddTimedJob(CSkepJob* job, INT64 dueSeconds);
    void AddOpenJob(CSkepJob* job, INT64 registeredSeconds);
    void RemoveOpenJob(CSkepJob* job);
    size_t TimedJobCount();
    size_t OpenJobCount();

    // --- queues
    qor::taapi::IJobQueue* QueryJobQueue(const char* name);
    qor::taapi::IJobQueue* CreateJobQueue(const char* name, qor::taapi::PFN_JOB_NOTIFY notify, void* data,
                                          BOOL merge, BOOL synchronous);
    qor::taapi::CTASkepJobQueue* QueryQueueObject(const char* name);
    qor::taapi::CTASkepJobQueue* DefaultQueue() { return m_defaultQueue.get(); }
    // Drops a queue's reference under the queue-map lock; at zero the queue leaves the map and goes.
    void DropQueueReference(qor::taapi::CTASkepJobQueue* queue);
    static BOOL JobQueueFilter(CTAEngine* engine, CSkepJob* job);
    // The client's side of the routing: its family's filter, then its job filter chain. TRUE when
    // the job was taken.
    BOOL FilterThroughClient(CTAClient* client, CSkepJob* job);
    void PostCompletionJobNoFilter(CSkepJob* job);
    BOOL CallCheckPoint(qor::taapi::IJob* job);

    // --- clusters
    CTACluster* AddCluster(int id, bool replace) { return m_clusters.AddCluster(id, replace); }
    CTACluster* FindCluster(int id) { return m_clusters.FindCluster(id); }
    CTACluster* FirstActiveCluster() { return m_clusters.FirstActiveCluster(); }
    CTAClusterList& Clusters() { return m_clusters; }
    const std::vector<TACallRoute>& Routes() const { return m_routes; }

    // --- relation module
    // Loads the relation module, a library that only the application's own library folder
    // (RelationModuleFolder) may hold; its "ClientNotify" hears the engine's events. FALSE (and
    // no module) for a name outside that folder, a library that does not load or one without
    // the entry.
    BOOL LoadRelationModule(const char* fileName);
    static std::string RelationModuleFolder();
    void NotifyRelationModule(const char* event, void* data);

    const CTAEngineConfig& Config() const { return m_config; }
    const std::string& HomeFolder() const { return m_strHome; }
    // The key-pair file of a cluster: its decimal id inside the home folder. False (path empty)
    // when no such path can be made there. Anything but a file standing there is removed first.
    bool ClusterKeyFile(int64_t clusterId, std::string& path) const;
    const std::string& LogFolder() const { return m_strLogFolder; }
    // Where the model keeps its key pairs: "LocalKey"/"Path", a relative path taken under the
    // application's home folder.
    const std::string& LocalKeyPath() const { return m_strLocalKeyPath; }
    const std::string& GuidFolder() const { return m_strGuidFolder; }
    CTAClassPools& IdentityPools() { return m_identityPools; }
    CTAClassPools& ClientPools() { return m_clientPools; }
    THeapList* PeerPool() const { return m_pPeerPool; }
    int GetCheckInterval() const { return m_nCheckInterval; }
    const TAMachineRecord& MachineRecord() const { return m_machine; }
    // Fills the machine record: system facts now, device identifiers from the "GUID" folder (the
    // home folder when none is configured).
    void LoadMachineRecord();

    // --- the model's hooks
    void OnHeartBeatTimer(CThdCtx* ctx) override;

private:
    void ReadClusterGroup(CXMLCore& doc, XMLNODE* group, bool update);
    void ReadRoutes(CXMLCore& doc, XMLNODE* group);
    void ReadGroups(CXMLCore& doc, XMLNODE* group, bool rpc);
    // "ClusterPKIKey": a key-pair file per cluster, named by the cluster id under the home folder.
    void MakeClusterKeyFiles(int keyType, int sizeIndex, int force);
    void SetProxy(va_list args, bool withDomain);
    BOOL RouteJob(CSkepJob* job);
    void DeliverDueTimedJobs(INT64 now, bool all);
    // Gives the classes bound with BindClientFamily and BindJobClass their pools, and registers
    // the bound pushed-message classes.
    void RegisterBoundFamilies();
    // The TC client model of an enabled "TCAPI" section, through the bound maker.
    void MakeTcModel();
    template <class F>
    void ForEachGroup(F&& visit);

    qor::taapi::Engine* m_pFacade = nullptr;
    CTAEngineConfig m_config;
    std::string m_strHome;
    std::string m_strLogFolder;
    std::string m_strLocalKeyPath;
    std::string m_strGuidFolder;
    int m_nCheckInterval = 10;
    BOOL m_bStarted = FALSE;

    std::recursive_mutex m_queueMapLock;
    // Looked up by a plain name with every delivery: the transparent order needs no string made for it.
    std::map<std::string, qor::taapi::CTASkepJobQueue*, std::less<>> m_queues;
    std::unique_ptr<qor::taapi::CTASkepJobQueue> m_defaultQueue;
    qor::taapi::PFN_JOB_NOTIFY m_pJobNotify = nullptr;
    void* m_pJobNotifyData = nullptr;
    qor::taapi::PFN_CHECK_POINT m_pCheckPoint = nullptr;
    void* m_pCheckPointData = nullptr;

    CTAClassPools m_identityPools{this};
    CTAClassPools m_clientPools{this};
    CTAClassPools m_jobPools{this};
    CTAClassPools m_userPools{this};
    std::vector<std::pair<std::string, const RTCLASS*>> m_extraJobClasses;
    // The table rows filled by BindJobClass when this engine was made.
    std::map<std::string, const RTCLASS*> m_boundJobClasses;
    std::map<std::string, const RTCLASS*> m_clientClasses;
    TAMachineRecord m_machine;
    struct PushingKey {
        int version;
        int msgType;
        uint16_t command;
        bool operator<(const PushingKey& o) const {
            return std::tie(version, msgType, command) < std::tie(o.version, o.msgType, o.command);
        }
    };
    std::map<PushingKey, const RTCLASS*> m_pushingClasses;
    mutable std::mutex m_pushingLock;
    THeapList* m_pPeerPool = nullptr;
    std::atomic<DWORD> m_dwClientCounter{0};
    // One reference, released when the engine is destroyed.
    CSkepCliModel* m_pTcModel = nullptr;

    CTAClusterList m_clusters;
    std::vector<TACallRoute> m_routes;

    struct TimedJob {
        CSkepJob* job;
        INT64 due;
    };
    std::mutex m_timedLock;
    std::list<TimedJob> m_timedJobs;
    std::mutex m_openLock;
    std::list<TimedJob> m_openJobs;

    std::recursive_mutex m_groupLock;
    std::map<std::string, std::unique_ptr<CTAClientGroup>> m_groups;

    // Recursive: the relation module hears a removal under it and may look users up.
    std::recursive_mutex m_rpcLock;
    std::map<unsigned, CTARpcUserInfo*> m_rpcUsers;
    unsigned m_nNextUserId = 1;
    std::mutex m_transLock;
    std::map<uint32_t, CTARpcUserInfo*> m_transUsers;

    std::mutex m_certLock;
    std::map<std::string, std::vector<BYTE>> m_certCopies;

    std::mutex m_relationLock;
    qor::taapi::PFN_CLIENT_NOTIFY m_pClientNotify = nullptr;
    void* m_hRelationModule = nullptr;
};
