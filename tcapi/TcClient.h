// CTcClient: the per-login object of the TC trade-centre library. One exists for each 5X client
// that talks to a trade centre; the model makes it (CTcCliModel::CreateClient) and it lives on one
// peer (CTcPeer) at a time. It holds what TC jobs need to build requests and what they learn from
// answers: identity, secrets (sealed in a CSandBox), the machine-information text, the login
// summary, the entry and per-function dictionaries, the branch notice and "Configs" (mirrored in
// ".TCS" cache storages keyed by the server's code pages), the state and the heartbeat.
//
// Threads: job bodies write what the server taught on the IO threads while the session, the
// heartbeat (SKEP timer thread) and other jobs read it, so every field is read and written under
// the client lock; texts come back as copies and dictionaries with a reference of their own. The
// lock is taken before any cache storage is opened, never the other way round.
//
// States: 0 logged in, 1 created, 2 connection closed, 3 closed by the server side, 4 logging in,
// 5 logging in again after a loss, 6 logging out, 7 login failed, 8 reconnection failed (retry
// pending), 9 logged out for good, 10 reconnecting after a loss while logging in or out.
#pragma once

#include <array>
#include <atomic>
#include <ctime>
#include <memory>
#include <cstring>
#include <mutex>
#include <string>

#include "clib/IPAddr.h"
#include "crypto/CSandBox.h"
#include "formats/XMLProfile.h"
#include "skep/SkepClient.h"
#include "skep/SslConn.h"
#include "tcapi/TcParameterSet.h"

class CTcCliModel;
class CTcCacheStorage;
class CTcDict;
class CTcPeer;
class CTcJob;
class CIXCommon;

enum : int {
    TCSTATE_LOGGED_IN = 0,
    TCSTATE_CREATED = 1,
    TCSTATE_CLOSED = 2,
    TCSTATE_CLOSED_BY_SERVER = 3,
    TCSTATE_LOGGING_IN = 4,
    TCSTATE_RELOGGING = 5,
    TCSTATE_LOGGING_OUT = 6,
    TCSTATE_LOGIN_FAILED = 7,
    TCSTATE_RETRY_PENDING = 8,
    TCSTATE_LOGGED_OUT = 9,
    TCSTATE_RECONNECTING = 10,
};

// Bit of the flags word (client text 0): keep the old password after a password change.
constexpr DWORD TCCLIENT_KEEP_PASSWORD = 0x8;

class CTcClient : public CSkepClient {
public:
    static constexpr int kFuncDictCount = 6;
    static constexpr int kResealSeconds = 900;
    static constexpr const char* kLibraryBuild = "5,Sep 19 2020,11:24:02,std.ios.arm64.shared";

    CTcClient(CTcCliModel* model, DWORD flags);

    // --- identity (the 5X client's options)
    // Index 0 stores the value as the flags word; 1-6 copy the text (index 1: the machine
    // information preset, 2-4: product name, user name and user token, 5: the build text sent in
    // field 1251, 6: spare). Other indexes give 0.
    int SetClientText(int index, const char* value);
    std::string GetClientText(int index) const;
    DWORD GetFlags() const { return Read(m_dwFlags); }
    void SetFlags(DWORD flags) { Write(m_dwFlags, flags); }
    void SetQsid(int qsid, const char* tag);
    int GetQsid() const { return Read(m_nQsid); }
    std::string GetBrokerTag() const { return ReadText(m_szBrokerTag); }
    void SetBranchId(WORD id) { Write(m_wBranchId, id); }
    WORD GetBranchId() const { return Read(m_wBranchId); }
    void SetEntryPointId(WORD id) { Write(m_wEntryPointId, id); }
    // The server group the connection step connects to (0: none) and the server of the last
    // reconnection.
    void SetGroupId(int id) { Write(m_nGroupId, id); }
    int GetGroupId() const { return Read(m_nGroupId); }
    void SetLastServerIndex(int index) { Write(m_nLastServer, index); }
    int GetLastServerIndex() const { return Read(m_nLastServer); }
    WORD GetEntryPointId() const { return Read(m_wEntryPointId); }
    // Version text "major.minor.build": a one-digit minor counts tenths, else hundredths.
    void SetClientType(WORD type, const char* version);
    void SetCliType(BYTE type) { Write(m_bCliType, type); }
    void SetFuncByte(BYTE value) { Write(m_bFuncByte, value); }
    BYTE GetFuncByte() const { return Read(m_bFuncByte); }
    void SetMachineInfoItems(const char* json) { Write(m_machineItems, std::string(json ? json : "")); }
    void SetLoginIdentity(BYTE uidType, const char* uid, const char* secret1, const char* secret0);
    void SetSecret1(const char* secret);
    // The SSL channel flags of the client (it has no parent: it is its own root).
    SslConnFlags GetSslFlags() const { return Read(m_sslFlags); }
    // The slot's text into buffer (emptied first, cut to size); "" for a null buffer or size <= 1.
    void GetSecret(int slot, char* buffer, int size);
    BYTE GetUidType() const { return Read(m_bUidType); }
    std::string GetUid() const { return ReadText(m_szUid); }

    WORD GetClientType() const;
    WORD GetClientVersion() const;
    WORD GetClientBuild() const;
    BYTE GetCliType() const;
    BYTE GetCliSubType() const;
    static const char* GetLibraryBuild() { return kLibraryBuild; }
    // The address and port the peer reports for this client as the server sees it; zero without
    // a peer.
    IPADDR16 GetInternetAddress(CSkepPeer* peer, uint16_t* port) const;
    void GetMac(CSkepPeer* peer, BYTE mac[6]) const;
    CTcParameterSet& GetClientParams() { return m_params; }
    // Item "AMWTagInfo": the file name of a program path (UTF-8) in code page 54936; "" when it
    // does not convert.
    static std::string ProgramTag(const char* path);
    // The 29 ";"-joined machine items (with the "MachineInfoItem" overrides), or the preset.
    std::string GetMachineInfo(CSkepPeer* peer);

    // --- what the server taught
    void SetQos(int bestSite, int netDelay, int backDelay, int connects, int maxConnects, int weight);
    void SetServerValues(const DWORD values[5]);
    void GetServerValues(DWORD values[5]) const;
    void SetCodePages(int a, int b);
    int GetCodePageA() const { return Read(m_nCodePageA); }
    int GetCodePageB() const { return Read(m_nCodePageB); }
    void SetServerStartupTime(time_t t) { Write(m_tServerStartup, t); }
    time_t GetServerStartupTime() const { return Read(m_tServerStartup); }
    void SetBranchName(const char* name);
    std::string GetBranchName() const { return ReadText(m_szBranchName); }

    // --- dictionaries, notice and configs (cache-backed)
    void SetEntryDict(int n, const void* data, DWORD length);
    void ReloadEntryDicts();
    BOOL SetFuncDict(int type, const void* data, DWORD length);
    // The dictionary with a new reference (Release it), or NULL.
    CTcDict* GetEntryDict(int n);
    CTcDict* GetFuncDict(int type);
    using Md5 = std::array<BYTE, 16>;
    Md5 GetEntryDictMd5(int n) const { return ReadMd5(m_entryMd5[n & 1]); }
    Md5 GetFuncDictMd5(int type) const { return ReadMd5(m_funcMd5[type]); }
    DWORD GetFuncDictLength(int type) const { return Read(m_funcLength[type]); }
    void SetBranchNotice(CTcJob* job, int number, int id, const char* t1, const char* t2, const char* t3);
    int GetNoticeNumber() const { return Read(m_nNoticeNumber); }
    int GetNoticeId() const { return Read(m_nNoticeId); }
    std::string GetNoticeText(int i) const { return Read(m_noticeTexts[i]); }
    void SetConfigs(const char* text, int length);
    Md5 GetConfigsMd5() const { return ReadMd5(m_configsMd5); }
    void LoadBranchCache();

    // --- login answers
    void ParseLoginSummary(CIXCommon* ix);
    void OnLoginAnswer(CIXCommon* ix);
    void TakeField1248(CIXCommon* ix);
    void RecordSessionUsed();
    // The profile sections of a full login answer (structure 101), and the "SubUIDs" section.
    void WriteLoginProfile(CIXCommon* ix, int structId);
    void WriteSubUids(CIXCommon* ix);
    // Writes the record set's columns and (unless it failed) its rows into the profile section.
    void ExportAnswer(CIXCommon* ix, const char* section);
    // The two connection texts of the profile: "TCPTunnelInfo" and "SSLSecurityInfo".
    static void ChannelTexts(const char* tunnel, int connectMode, bool gmsslGateway, bool sessionCipher,
                             std::string* tunnelInfo, std::string* securityInfo);
    DWORD GetSummaryBranch() const { return Read(m_dwSumBranch); }
    std::string GetSummaryUid() const { return ReadText(m_szSumUid); }
    std::string GetSummaryName() const { return ReadText(m_szSumName); }
    std::string GetSummaryYmt() const { return ReadText(m_szSumYmt); }
    BYTE GetSummaryUidType() const { return Read(m_bSumUidType); }
    std::string GetField1248() const { return ReadText(m_szField1248); }
    void SetField110(const char* text);
    std::string GetField110() const { return ReadText(m_szField110); }
    std::string GetLoginMessage() const { return Read(m_loginMessage); }
    // Job bodies write the profile: read it between Lock and Unlock.
    CXMLProfile& GetProfile() { return *m_profile; }

    // --- state
    void SetState(int state);
    int GetState();
    int GetAttemptCount() const { return Read(m_nAttempts); }
    // The serial of the client's current connection; a new login or reconnection takes the next
    // (never 0).
    DWORD GetConnSerial();
    DWORD NextConnSerial();
    void SetConnSerialForTesting(DWORD serial) { Write(m_dwConnSerial, serial); }
    void Lock() { m_lock.lock(); }
    void Unlock() { m_lock.unlock(); }
    std::recursive_mutex& GetLock() { return m_lock; }
    void SetEnabled(BOOL on) { Write(m_bEnabled, BYTE{on ? BYTE{1} : BYTE{0}}); }
    BOOL IsActionDue(int action, time_t now);
    void MarkAttempt(time_t t);
    void SignalEvent() { ++m_nPendingSignal; }
    int RunDueAction(int action, time_t now);
    CTcJob* CreateConnectJob();
    // Marked by the login's last step for the model's automatic connection checks.
    void MarkChecked() { Write(m_bChecked, BYTE{1}); }

    // --- heartbeat
    void OnHeartbeat(CThdCtx* ctx) override;
    // One heartbeat pass at these times (the timer thread passes the clock's; tests their own).
    void Heartbeat(time_t now, INT64 nowMs);

    CTcCliModel* GetCliModel() const { return m_pCliModel; }
    // The current peer as a TC peer, with a new reference; NULL when none.
    CTcPeer* GetTcPeer();

protected:
    ~CTcClient() override;

private:
    template <typename T>
    T Read(const T& field) const {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        return field;
    }
    template <typename T>
    void Write(T& field, T value) {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        field = std::move(value);
    }
    template <size_t N>
    std::string ReadText(const char (&text)[N]) const {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        return std::string(text, strnlen(text, N));
    }
    Md5 ReadMd5(const BYTE (&md5)[16]) const {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        Md5 out;
        std::memcpy(out.data(), md5, 16);
        return out;
    }
    // Opens the storage (entry or branch) and clears it when it was written under other code
    // pages. The caller closes it.
    CTcCacheStorage* OpenChecked(bool branch);
    CTcDict* BuildDict(const void* data, DWORD length, BYTE md5[16]);
    void ConvertNoticeTexts();
    void WriteSubUidRows(CIXCommon* ix, DWORD firstRow);
    void WriteConnectProfile(CIXCommon* ix);
    void WriteFieldKeys(CXMLProfileSection& section, CIXCommon* ix);
    void SplitSummary(const char* text);

    CTcCliModel* m_pCliModel;
    mutable std::recursive_mutex m_lock;
    time_t m_tCreate;
    DWORD m_dwFlags;
    char m_szTexts[7][1024] = {};
    int m_nQsid = 0;
    char m_szBrokerTag[32] = {};
    WORD m_wBranchId = 0;
    WORD m_wEntryPointId = 0;
    int m_nGroupId = 0;
    int m_nLastServer = -1;
    WORD m_wClientType = 0;
    float m_fClientVersion = 0;
    WORD m_wClientBuild = 0;
    BYTE m_bCliType = 0;
    BYTE m_bCliSubType = 255;
    BYTE m_bFuncByte = 0;
    std::string m_machineItems;
    BYTE m_bUidType = 8;
    char m_szUid[64] = {};
    std::unique_ptr<CSandBox> m_sandbox;
    int m_qos[6] = {};
    INT64 m_llConnectTime = 0;
    int m_nCodePageA, m_nCodePageB;
    time_t m_tServerStartup = 0;
    DWORD m_serverValues[5] = {};
    DWORD m_dwSumBranch = 0;
    char m_szSumUid[64] = {};
    char m_szSumName[64] = {};
    char m_szSumYmt[64] = {};
    BYTE m_bSumUidType = 8;
    char m_szField1248[1024] = {};
    char m_szField110[16] = {};
    std::string m_loginMessage;
    CTcDict* m_entryDicts[2] = {};
    BYTE m_entryMd5[2][16] = {};
    CTcDict* m_funcDicts[kFuncDictCount] = {};
    BYTE m_funcMd5[kFuncDictCount][16] = {};
    DWORD m_funcLength[kFuncDictCount] = {};
    int m_nNoticeNumber = 0;
    int m_nNoticeId = 0;
    std::string m_noticeTexts[3];
    BYTE m_configsMd5[16] = {};
    char m_szBranchName[64] = {};
    int m_nState = TCSTATE_CREATED;
    BYTE m_bEnabled = 1;
    BYTE m_bChecked = 0;
    int m_nAttempts = 0;
    time_t m_tLastAttempt = 0;
    std::atomic<int> m_nPendingSignal{0};
    DWORD m_dwConnSerial = 0;
    CTcParameterSet m_params;
    SslConnFlags m_sslFlags{};
    std::unique_ptr<CXMLProfile> m_profile;
    time_t m_tLastReseal;
};
