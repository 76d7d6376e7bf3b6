#pragma once
// One connection of the SKEP layer. It connects (directly, or through up to two proxies whose
// handshakes run asynchronously on its IO worker), keeps the transactions of the connection
// (queued, being sent, awaiting answers, done and waiting for delivery), cuts the received stream
// into packets and matches each to its transaction, closes with a reason that reaches every
// transaction still open, and expires transactions that take too long. What a packet looks like is
// left to derived peers through PackRequest, GetPacketSize and MatchAnswer.
//
// Locks: the peer lock, then the model lock, never the other way round. Callbacks run with neither
// held. Every transaction of a connection reaches its caller exactly once per delivery through the
// done list.

#include <atomic>
#include <deque>
#include <mutex>
#include <string>

#include "clib/IPAddr.h"
#include "skep/DirectIo.h"
#include "skep/SkepPeerCrypto.h"
#include "skep/SkepTrans.h"
#include "skep/SslConn.h"

class CSkepCliModel;
class CSockCntx;
class CSkepClient;

// The option block every peer copies from its model.
struct SKEPPEEROPT {
    BYTE bLinger = 0;
    BYTE bReuseAddr = 0;
    BYTE bNoDelay = 1;
    BYTE bExtraTcp = 0;
    int nSendBuffer = 16384;
    int nRecvBuffer = 65536;
    int nSendSegment = -1;  // most bytes per send (-1: no limit)
    int nRecvSegment = -1;  // most bytes per receive
    int nCompressMode = 0;
    int nCompressMin = 1024;
    PROXYOPTIONS proxy = {{0, 0}, {{0}, {0}}, {80, 80}, {0, 0}, {{0}, {0}}, {{0}, {0}}, {0}, 1, {0}};
    int nOption = 1;
    int nSocketTimeout = 10000;       // ms, SO_SNDTIMEO and SO_RCVTIMEO
    int nBalanceTimeout = 8000;
    int nTransactionTimeout = 10000;  // ms; 0 switches transaction time-outs off
};

enum : int {
    SKEP_PEER_IDLE = 0,
    SKEP_PEER_FAILED = 1,
    SKEP_PEER_CONNECTED = 2,
    SKEP_PEER_CLOSED = 3,
};

class CSkepPeer : public CSkepCaller, public CSkepPeerCrypto {
public:
    explicit CSkepPeer(CSkepCliModel* model);
    ~CSkepPeer() override;

    void AddRef() override;
    void Release() override;

    void SetProxy(int type, const char* host, uint16_t port, BOOL auth, const char* user, const char* password);
    void SetSocketTimeout(int ms) { m_PeerOpt.nSocketTimeout = ms; }
    void SetOwnerData(void* data) { m_pOwnerData = data; }
    void* GetOwnerData() const { return m_pOwnerData; }
    DWORD GetPeerFlags();
    DWORD ModifyPeerFlags(DWORD set, DWORD clear);
    const char* GetConnectionText() const { return m_szConnText; }
    IPADDR16 GetLocalAddress() const { return m_localAddr; }
    void SetRelayAddress(const IPADDR16& addr, uint16_t port);
    IPADDR16 GetRelayAddress() const { return m_relayAddr; }
    uint16_t GetRelayPort() const { return m_nRelayPort; }
    // Two more address records that derived peers fill.
    void SetAddress2(const IPADDR16& addr, uint16_t port) { m_addr2 = addr, m_nPort2 = port; }
    void SetAddress3(const IPADDR16& addr, uint16_t port) { m_addr3 = addr, m_nPort3 = port; }
    IPADDR16 GetAddress2() const { return m_addr2; }
    uint16_t GetPort2() const { return m_nPort2; }
    IPADDR16 GetAddress3() const { return m_addr3; }
    uint16_t GetPort3() const { return m_nPort3; }
    // The first non-zero of the relay, third and second address, with its port; zero without one.
    IPADDR16 GetPublicAddress(uint16_t* port) const;
    // The connection's MAC, first byte highest.
    UINT64 GetMacAddress() const;
    int GetConnectMode() const { return m_nMode; }
    // The measured connect time (ms) that the owner records for its reports.
    void SetConnectDelay(int ms) { m_nConnectDelay = ms; }
    int GetConnectDelay() const { return m_nConnectDelay; }
    // The SSL session's description; there is never a session here (SSL is not supported), so
    // always NULL.
    const void* GetSSLSessionInfo() const { return nullptr; }
    // Protocol values that derived peers fill (1, 0 and 0 until they do).
    BYTE GetProtoValue1() const { return m_bProtoValue1; }
    BYTE GetProtoValue2() const { return m_bProtoValue2; }
    DWORD GetProtoValue3() const { return m_dwProtoValue3; }
    // The target given to Connect or Listen, and the name given to Connect.
    const char* GetHostText() const { return m_host.c_str(); }
    uint16_t GetHostPort() const { return m_nPort; }
    const char* GetNameText() const { return m_name.c_str(); }
    const char* GetDescription() const { return m_szDescription; }
    // False only when b is a relay type (5 or 6) and a is not 1.
    static BOOL CheckModeKind(int a, int b) { return !((b == 5 || b == 6) && a != 1); }
    // Texts of the language file for an event code, a state and an error (the model's).
    void GetEventText(int event, char* buffer, int size) const;
    const char* GetStateText(int state) const;
    char* GetErrorText(int errType, int code, const char* text, char* buffer, int size) const;
    int GetState();
    DWORD GetConnNo() const { return m_dwConnNo; }

    // Opens the connection; the connect transaction (kind 3) is delivered to the caller when it
    // is established (status 1) or failed (status 4 with the reason).
    BOOL ConnectPlain(const char* name, const char* host, uint16_t port, int user, CSkepCaller* caller);
    virtual BOOL Connect(const char* name, const char* host, uint16_t port, int mode, const SslConnOption* option,
                         const SslConnString* text, const SslConnFlags* flags, int user, CSkepCaller* caller);

    // Listens on the host address (no name lookup) and port and accepts exactly one connection,
    // which becomes the peer's; the listen transaction (kind 4) is delivered when it is
    // established or failed.
    virtual BOOL Listen(const char* host, uint16_t port, int family, int user, CSkepCaller* caller);

    // A request transaction (kind 6) with this connection's number; NULL when no record is left.
    SKEPTRANS* CreateRequest(int user);
    // Packs and queues the transaction (its creator's reference passes to the peer). FALSE when it
    // could not be packed; it is then delivered failed (SKEP 14).
    virtual BOOL SendTransaction(SKEPTRANS* trans, CSkepCaller* caller);
    virtual void QueueRequest(SKEPTRANS* trans, CSkepCaller* caller, BOOL bound);
    virtual void FailTransaction(SKEPTRANS* trans, int errType, int code, const char* text, CSkepCaller* caller);
    // The owner gives an unsent transaction back: status 3 with the reason, and its reference goes.
    void AbortTransaction(SKEPTRANS* trans, int errType, int code, const char* text);
    // Detaches the leading complete messages of the request (or answer) chain and returns them
    // (free them with the model's FreeMsgChain); NULL when the first is not complete.
    SKEPMSG* TakeMessages(SKEPTRANS* trans, BOOL requestSide);
    // Cancels a queued or awaiting request: delivered with status 5 (SKEP 19). FALSE when unknown.
    virtual BOOL CancelTransaction(DWORD transId);
    // Closes the connection: every open transaction reaches its caller with the reason.
    virtual void Close(int errType, int code, const char* text, BOOL discard);
    // The name the protocol clients close by; the same as Close.
    void Disconnect(int errType, int code, const char* text, BOOL discard) { Close(errType, code, text, discard); }
    // With transaction time-outs on, expires queued and awaiting requests (status 6, SKEP 20).
    virtual void CheckTimeouts(INT64 now);
    virtual void OnHeartBeatTimer(CThdCtx* ctx);

    // The owning client with a new reference, or NULL.
    CSkepClient* GetClient();
    // Sets the owning client (taking a reference) when it is still expected; used by the client.
    void SetOwner(CSkepClient* client, CSkepClient* expected);

    // For derived peers' MatchAnswer, under the lock: the transaction with the id, with a new
    // reference (and a final fragment unlinks it from the awaiting list), or NULL.
    SKEPTRANS* FindTransaction(DWORD transId, BOOL final);
    // Size of the next packet in the message (its buffer grows to hold it); -1 when it cannot.
    int ReadPacket(SKEPMSG* msg);

    // Framing, by derived peers.
    virtual BOOL PackRequest(SKEPTRANS* trans, SKEPMSG* request) = 0;
    virtual BOOL UnpackAnswer(SKEPTRANS* trans, SKEPMSG* answer) = 0;
    virtual int GetPacketSize(int capacity, const BYTE* data, int ready) = 0;
    virtual BOOL MatchAnswer(SKEPTRANS* recv, SKEPTRANS** trans, WORD* cmd, DWORD* msgType, DWORD* fragment) = 0;

    CSkepCliModel* GetModel() const { return m_pCliModel; }

    SKEPPEEROPT m_PeerOpt;
    // Counts for tests and the engine's heartbeat checks.
    volatile LONG m_nBusy = 0;
    // Written by the IO thread under the peer lock, read by the heartbeat timer without it.
    std::atomic<INT64> m_llLastIo{0}, m_llLastRecv{0}, m_llLastSend{0};
    time_t m_tHeartbeat = 0;
    volatile LONG m_nHeartbeatInFlight = 0;

protected:
    friend class CSkepCliModel;
    // IO thread completions, under the peer lock.
    void OnConnectDone(SKEPTRANS* trans, BOOL ok, DWORD error);
    void OnAcceptDone(SKEPTRANS* trans, BOOL ok, DWORD error);
    void OnSendDone(SKEPTRANS* trans, BOOL ok, DWORD bytes, DWORD error);
    void OnRecvDone(SKEPTRANS* trans, BOOL ok, DWORD bytes, DWORD error);
    void OnProxyStep(SKEPTRANS* trans, BOOL ok, DWORD bytes, DWORD error);
    // Takes the head of the done list (with its reference and binding), or NULL.
    SKEPTRANS* TakeDone();

    std::recursive_mutex m_lock;
    // Runs on the sending thread, without the peer lock, just before a request's first write
    // leaves from SendTransaction; lets a test hold the write there.
    virtual void BeforeWriteAfterUnlock() {}

    void GetCompression(int* mode, int* minimum) const override {
        *mode = m_PeerOpt.nCompressMode;
        *minimum = m_PeerOpt.nCompressMin;
    }

private:
    void Established();
    void CloseWithReason(int errType, int code, const char* text);
    void FailConnect(int errType, int code, const char* text);
    bool ApplySocketOptions();
    void NoteConnection();
    bool Pump(bool sendDone, bool recvDone);
    bool StartRecv();
    bool StartSend();
    // The context of m_hSocket, looked up once and held until the socket is closed; NULL when
    // there is none. Under the peer lock.
    CSockCntx* SocketContext();
    void CloseSocket();
    // A request's first write, handed by StartSend to the thread in SendTransaction, which carries
    // it out after letting go of the peer lock: a thread that blocked on the lock while the bytes
    // left (the IO worker with the answer, on one core the server that the send woke) would
    // otherwise have to wait for the sender to be scheduled again.
    struct LateWrite {
        SKEPTRANS* trans = nullptr;  // the sending slot, with one reference
        CSockCntx* cntx = nullptr;   // the socket's context, with one reference
        const BYTE* data = nullptr;
        size_t length = 0;
    };
    void WriteAfterUnlock(LateWrite& write);
    void ToDone(SKEPTRANS* trans, int status, int errType, int code, const char* text);
    // Delivers an awaiting request as cancelled or timed out (under the lock); returns the entry
    // after it.
    std::deque<SKEPTRANS*>::iterator EndAwaiting(std::deque<SKEPTRANS*>::iterator it, int status, int code);
    void SendWaitingRequest();
    void AskDelivery();
    bool StartConnectTo(const char* host, uint16_t port, int event);
    // Proxy handshake.
    void StartProxyHop(int hop);
    bool SendProxyRequest(const BYTE* data, int length, int sendStep);
    void ProxyRecv();
    void ExamineProxyAnswer();
    void NextHopOrEstablish();
    bool SendSocks5Connect(const char* host, uint16_t port);
    void TargetOfHop(int hop, const char** host, uint16_t* port) const;

    CSkepCliModel* m_pCliModel;
    volatile LONG m_nRef = 1;
    std::atomic<LONG> m_nActive{0};  // bound transactions
    // The model's active list, under the model lock: linked while m_nActive is above none (the
    // flag is written under that lock and read without it by bindings).
    std::atomic<bool> m_bActiveLinked{false};
    CSkepPeer* m_pActivePrev = nullptr;
    CSkepPeer* m_pActiveNext = nullptr;
    CSkepClient* m_pClient = nullptr;
    void* m_pOwnerData = nullptr;
    std::string m_name, m_host;
    uint16_t m_nPort = 0;
    int m_nMode = 0;
    SslConnOption m_sslOption;
    SslConnString m_sslString;
    SslConnFlags m_sslFlags;
    DWORD m_dwConnNo = 0;
    int m_hSocket = -1;
    CSockCntx* m_pSockCntx = nullptr;  // m_hSocket's, with a reference; see SocketContext
    char m_szConnText[128] = {};
    IPADDR16 m_localAddr{};
    BYTE m_mac[6] = {};
    IPADDR16 m_relayAddr{};
    uint16_t m_nRelayPort = 0;
    IPADDR16 m_addr2{}, m_addr3{};
    uint16_t m_nPort2 = 0, m_nPort3 = 0;
    int m_nConnectDelay = 0;

protected:
    // Filled by derived peers.
    char m_szDescription[128] = {};
    BYTE m_bProtoValue1 = 1;
    BYTE m_bProtoValue2 = 0;
    DWORD m_dwProtoValue3 = 0;

private:
    // Written under the peer lock; the model reads it under its own lock to pick connected peers.
    std::atomic<int> m_nState{SKEP_PEER_IDLE};
    DWORD m_dwPeerFlags = 0;
    int m_nProxyHop = -1;  // hop whose handshake runs
    bool m_bDirectSend = false;  // a send written straight from StartSend is being completed
    LateWrite* m_pLateWrite = nullptr;  // where StartSend may hand the first write; under the lock

    SOCKACCEPTER* m_pAccepter = nullptr;
    SKEPTRANS* m_pConnect = nullptr;
    SKEPTRANS* m_pSending = nullptr;
    SKEPTRANS* m_pRecvBuf = nullptr;
    SKEPTRANS* m_pSession = nullptr;
    std::deque<SKEPTRANS*> m_sendQueue;
    std::deque<SKEPTRANS*> m_awaiting;
    std::deque<SKEPTRANS*> m_done;
};
