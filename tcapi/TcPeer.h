// CTcPeer: one SKEP connection of a TC client to a trade-centre server. It adds to the SKEP peer
// the TC packet framing, the creation of transactions with a prepared request head, the reading of
// the server-information answer (crypto settings, server lists, notices, the signature of the
// server key), the server's option flags that later requests depend on, server pushes and the
// closing of the connection.
//
// Request packet: 12-byte head {u8 protocol nibble 14 | zlib << 4 | cipher kind << 5, u32 serial,
// u8 E, u16 packed length, u16 plain length, u16 request number}, then E extension bytes, then the
// packed body. Answer packet: 16-byte head {4 bytes, u8 zlib << 4 | cipher kind << 5, u32 serial,
// 1 byte, u16 request number, u16 packed length, u16 plain length}, then the packed body. Cipher
// kinds: 0 none, 1 session cipher, 2 Blowfish, 3 DES. This is the engine's packet family 14, so
// the framing is the engine peer's (CTAPeer over CTAFamily).
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "clib/FutexLock.h"
#include "taapi/TAPeer.h"

class CTcCliModel;
class CTcClient;
class CTcCacheStorage;
class CSkepJob;

enum : WORD {
    TCREQ_HEARTBEAT = 3001,
    TCREQ_SERVER_INFO = 3002,
    TCREQ_KEYS = 3005,
    TCREQ_LOGIN = 3006,
    TCREQ_DICT_INFO = 3007,
    TCREQ_SIMPCALL = 3013,
    TCREQ_LOGIN_EX = 3017,
    TCREQ_PAGED_EX = 3018,
    TCREQ_FUNCCALL = 4000,
    TCANS_ERROR = 4200,
    TCPUSH_MESSAGE = 4300,
    TCPUSH_ANSWER = 4302,
    TCPUSH_HEAD = 4305,
};

constexpr int TCREQ_HEAD = 12;
constexpr int TCANS_HEAD = 16;

// Offsets of the server-information answer record.
struct TcServerInfoLayout {
    static constexpr int kClientIp = 0, kEntryPoint = 4, kName = 6, kAddressMode = 17, kSecurityMode = 18,
                         kKeySize = 25, kCrypto1 = 26, kCrypto2 = 27, kOptions = 28, kHashAlgo = 29,
                         kServerOptions = 30, kNoticeId = 32, kNoticeNumber = 36, kExtSize = 40, kExt = 44;
};

class CTcPeer : public CTAPeer {
public:
    static constexpr BYTE kProtocol = 14;
    static constexpr int kDescriptionSize = 128;

    CTcPeer(CTcCliModel* model, int linkValue);
    ~CTcPeer() override;

    // The peer whose connection, framing and keys carry this peer's requests: itself, or for a
    // CTcPeerEx the engine peer it forwards to.
    virtual CTAPeer* Carrier() { return this; }

    // --- framing (an empty body is refused; an answer shorter than its head says is refused)
    BOOL PackRequest(SKEPTRANS* trans, SKEPMSG* request) override;
    BOOL UnpackAnswer(SKEPTRANS* trans, SKEPMSG* answer) override;
    // A request transaction whose user value is the tag, with the head written; NULL when no
    // record or buffer could be had. Cipher kind 1 is written as 0 unless SSL option flag 0 is on.
    virtual SKEPTRANS* NewTalking(int tag, WORD request, int sizeClass, BYTE extLength, BYTE cipher);
    virtual void FreeTalking(SKEPTRANS* trans);

    void OnTransaction(CThdCtx* ctx, CSkepPeer* peer, SKEPTRANS* trans) override;

    // --- server information
    // Reads the deciphered answer record of length bytes. FALSE only when the required
    // certificate check failed (the job then carries 10015 or 10016).
    BOOL ProcessServerInfoAnswer(CSkepJob* job, const BYTE* record, DWORD length);
    // Restores what the host storage remembers of this server, without an answer.
    BOOL LoadServerInfo(int* codePage1, int* codePage2);

    int GetLinkValue() const { return m_nLinkValue; }
    int32_t GetTimeOffset() const { return static_cast<int32_t>(m_llTimeOffset); }
    DWORD GetServerValue(int i) const { return m_serverValues[i]; }
    DWORD GetSessionId() const { return m_serverValues[2]; }
    const char* GetServerName() const { return m_szServerName; }
    const char* GetServerDescription() const { return m_szDescription; }
    CTcCliModel* GetCliModel() const;
    BYTE GetAddressMode() const { return m_bAddressMode; }
    const char* GetAltHost() const { return m_szAltHost; }
    uint16_t GetAltPort() const { return m_wAltPort; }
    WORD GetEntryPointId() const { return m_wEntryPoint; }
    // Server lists A (48-byte entries), B (43) and C (48).
    const std::vector<BYTE>& GetServerList(int i) const { return m_lists[i].bytes; }
    int GetServerListCount(int i) const { return m_lists[i].count; }
    const BYTE* GetServerListMd5(int i) const { return m_lists[i].md5; }
    int GetNoticeNumber() const { return m_nNoticeNumber; }
    int GetNoticeId() const { return m_nNoticeId; }
    const std::string& GetNoticeText(int i) const { return m_noticeTexts[i]; }
    const std::vector<BYTE>& GetServerBlob() const { return m_blob; }
    BYTE GetSecurityMode() const { return m_bSecurityMode; }
    BYTE GetSecurityFlag(int i) const { return m_securityFlags[i]; }
    BYTE GetScntrSupported() const { return m_flags28[0]; }
    BYTE GetScntrErrCtlOn() const { return m_flags28[1]; }
    // Option word bits 1-7: IsHasScntr, IsHasIcntr, IsHasCcntr, Is4XStyle, 5, 6, VipHost.
    WORD GetServerOption(int bit) const { return m_options[bit - 1]; }
    // Option word bits 8, 10 and 11: login function 98, dictionary lengths in the dictionary
    // information request, the new dictionary item numbers.
    WORD GetMoreOption(int i) const { return m_moreOptions[i]; }
    WORD GetSimpCallRequest() const { return m_wSimpCall; }
    WORD GetLoginRequest() const { return m_wLogin; }
    WORD GetPagedRequest() const { return m_wPaged; }
    // The lock under which the peer's keys change.
    std::recursive_mutex& GetLock() { return m_lock; }
    // Whether the client checks the server's certificate: -1 leaves it to the model.
    void SetCertificateCheck(int check) { m_nCertCheck = check; }

    // --- channel (the connect step)
    BOOL SetConnectMode(int mode, BOOL* sslError, char* errorText, int size);
    void SetSslOptions(BYTE flag0, BYTE flag1, BYTE value);
    void SetSslHostName(const char* name);
    BYTE GetSslFlag0() const { return m_bSslFlag0; }
    // What the site search learnt of the chosen site: its gateway description and two flags (the
    // first: the session cipher is in use; the second: a GMSSL+ gateway).
    void SetTunnel(const char* text, BYTE first, BYTE second);
    const char* GetTunnelText() const { return m_szTunnel; }
    BYTE GetSiteFlag(int i) const { return i == 0 ? m_bSiteFlag1 : m_bSiteFlag2; }

    // Tests ask again with the next answer of address mode 2, with "connect.cfg" read from this
    // folder (NULL: the program's folder).
    static void ForgetOutsideAddressForTesting(const char* configFolder);

    // The request numbers a capability word chooses.
    static void RequestNumbers(DWORD capability, WORD* simpCall, WORD* login, WORD* paged);
    // The key label of a key type and size index ("" for an unknown type).
    static std::string KeyLabel(int keyType, int sizeIndex);

protected:
    // The client that owns this peer, as a TC client, with a reference; NULL when none.
    CTcClient* OwningClient();
    void OnClosed(SKEPTRANS* trans);
    void OnPush(SKEPTRANS* trans);

private:
    struct ServerList {
        std::vector<BYTE> bytes;
        int count = 0;
        BYTE md5[16] = {};
    };
    void SetList(int i, const BYTE* data, DWORD length, CTcCacheStorage* host, int codePage);
    // The process's outside address (asked of the alternative host the first time).
    IPADDR16 OutsideAddress(CTcClient* client, uint16_t* port);
    void ResetSecurity();

    int m_nLinkValue;
    INT64 m_llTimeOffset = 0;
    DWORD m_serverValues[5] = {};
    char m_szServerName[11] = {};
    BYTE m_bAddressMode = 1;
    char m_szAltHost[256] = {};
    uint16_t m_wAltPort = 0;
    WORD m_wEntryPoint = 0;
    ServerList m_lists[3];
    int m_nNoticeNumber = 0;
    int m_nNoticeId = 0;
    std::string m_noticeTexts[3];
    std::vector<BYTE> m_blob;
    BYTE m_blobMd5[16] = {};
    BYTE m_bSecurityMode = 2;
    BYTE m_securityFlags[8] = {};
    BYTE m_flags28[4] = {};
    WORD m_options[7] = {};
    WORD m_moreOptions[3] = {};
    WORD m_wSimpCall = TCREQ_SIMPCALL;
    WORD m_wLogin = TCREQ_LOGIN;
    WORD m_wPaged = TCREQ_FUNCCALL;
    int m_nCertCheck = -1;
    BYTE m_bSslFlag0 = 0, m_bSslFlag1 = 0, m_bSslValue = 0;
    char m_szSslHost[128] = {};
    char m_szTunnel[128] = {};
    BYTE m_bSiteFlag1 = 0, m_bSiteFlag2 = 0;
};

// CTcPeerEx: the TC peer of a 5X client. It keeps the TC state of the connection (server
// information, lists, options) while the engine's own peer carries the packets: transactions are
// made, sent, packed and unpacked on the engine peer, and the server key, the session key and the
// Blowfish decipher of the server information are the engine peer's (so the engine's
// "Tokens.engine_peer_key" deciphers it). Without an engine peer it carries nothing itself: a
// talking cannot be made and a send fails.
class CTcPeerEx : public CTcPeer {
public:
    explicit CTcPeerEx(CTcCliModel* model);
    ~CTcPeerEx() override;

    // Forwards to this engine peer from now on (one reference held; NULL lets go).
    void SetEnginePeer(CTAPeer* peer);
    // The engine peer with a new reference, or NULL.
    CTAPeer* GetEnginePeer();

    CTAPeer* Carrier() override;
    SKEPTRANS* NewTalking(int tag, WORD request, int sizeClass, BYTE extLength, BYTE cipher) override;
    void FreeTalking(SKEPTRANS* trans) override;
    BOOL SendTransaction(SKEPTRANS* trans, CSkepCaller* caller) override;
    BOOL PackRequest(SKEPTRANS* trans, SKEPMSG* request) override;

private:
    FutexLock m_engineLock;  // read several times a call, to reach the engine's peer
    CTAPeer* m_pEngine = nullptr;
};
