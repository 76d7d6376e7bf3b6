// The 5XH family ("CT_5XH"): trade calls of the 5X kind as HTTP/1.1 POST requests to a broker's
// trade gateway ("/Session.dll" for the key exchange and the load query, "/Trade.dll" for calls and
// heartbeats). Every request is an HTTP head, a 20-byte binary head (00 01 00 01, 0, transaction
// id, session id, separator, 0 0) and a body the family enciphers itself with the connection's
// Triple-DES key: the default key from the loader answer on, the session key once the shake
// brought it. The client runs no connection steps of its own; the session drives the open job,
// the touch, the shake and the calls.
#pragma once

#include <atomic>
#include <string>

#include "clib/TClibStr.h"
#include "taapi/TAClient.h"
#include "taapi/TAIdentity.h"
#include "taapi/TAJob_Time.h"
#include "tcapi/Answers5XH.h"

class CTAIdentity5XH : public CTAIdentity {
    RT_DECLARE_CLASS(CTAIdentity5XH)
public:
    CTAIdentity5XH();
    ~CTAIdentity5XH() override;
};

// A failed heartbeat, handed to the session with the server's code and text.
class CTAJob_5xhKeepAlive : public CTAJob_Null {
    RT_DECLARE_CLASS(CTAJob_5xhKeepAlive)
public:
    CTAJob_5xhKeepAlive();
    ~CTAJob_5xhKeepAlive() override;
};

class CTAClient5XH : public CTAClient {
    RT_DECLARE_CLASS(CTAClient5XH)
public:
    static constexpr uint16_t kFamilyRequest = 3000;
    static constexpr int kBinaryHead = xh_answer::kBinaryHead;
    // Answer texts are read up to this many bytes.
    static constexpr int kTextLimit = 4096;

    CTAClient5XH();
    ~CTAClient5XH() override;

    // "SessionID" (u64), "BranchID" (u32), "HttpReqIP", "HttpReqMAC" (texts), "Separator" (int).
    int _set(const char* name, va_list args) override;
    void _get(const char* name, va_list args) override;

    // The family cannot be balanced by the host finder.
    BOOL BalanceRequestBuilder(BYTE* body, int room, const IPADDR16& local, UINT64 mac, uint16_t* request,
                               int* length) override;
    BOOL BalanceAnswerHandler(const BYTE* body, int length, FINDINFO* info) override;
    SKEPTRANS* LoaderRequestBuilder(CTAPeer* peer, int user) override;
    BOOL LoaderAnswerHandler(CTAPeer* peer, SKEPMSG* answer, TAOpenCandidate* candidate) override;
    SKEPTRANS* HeartBeatRequestBuilder(CTAPeer* peer, int user) override;
    BOOL HeartBeatAnswerHandler(CTAPeer* peer, SKEPMSG* answer) override;
    // No close request exists.
    SKEPTRANS* CloseRequestBuilder(CTAPeer* peer, int user) override;
    BOOL CloseAnswerHandler(CTAPeer* peer, SKEPMSG* answer) override;

    // --- keys of the connection
    // The length rounded up to the Triple-DES key's unit; 0 without a key.
    static int Des3PaddedLength(CTAPeer* peer, int length);
    static BOOL Des3Encrypt(CTAPeer* peer, BYTE* data, int length);
    static BOOL Des3Decrypt(CTAPeer* peer, BYTE* data, int length);
    // The server's public key from the touch (form-encoded Base64) with its type and bits. FALSE
    // for a key that does not decode, or one that differs from the cluster's pinned key.
    BOOL SetServerKey(CTAPeer* peer, int keyType, int keyBits, const char* keyText, bool* wrongServer);
    // The engine's cached key pair for the connection's key type goes onto the connection; its
    // public key, Base64 text enciphered with the server's key, Base64 and percent-encoded, into
    // out. FALSE without a key pair or when the encipherment fails.
    BOOL MakeClientKey(CTAPeer* peer, char* out, int size);
    // The session key from the shake answer: decoded, deciphered with the connection's private
    // key and installed as its Triple-DES key text.
    BOOL SetSessionKey(CTAPeer* peer, const char* keyText);

    // --- requests
    // HTTP head, binary head and body into the transaction; FALSE when they do not fit with
    // reserve bytes to spare.
    BOOL WriteRequest(CTAPeer* peer, SKEPTRANS* trans, const char* path, const BYTE* body, int length,
                      int reserve = 0);
    // The format with each "|" replaced by the client's separator.
    std::string WithSeparator(const char* format) const;
    char GetSeparator() const { return m_cSeparator.load(); }
    uint64_t GetSessionID() const { return m_qwSessionID.load(); }
    void SetSessionID(uint64_t id) { m_qwSessionID = id; }
    uint32_t GetBranchID() const { return m_dwBranchID.load(); }
    // The call text's address and MAC parts, copied under the option lock.
    std::string GetRequestIP();
    std::string GetRequestMAC();

private:
    // "/Session.dll?CMD=sslbalance" when the engine or the cluster asks for the SSL balance.
    const char* LoaderPath();
    std::atomic<uint32_t> m_dwBranchID{1};
    TClibStr m_strRequestIP;
    TClibStr m_strRequestMAC;
    std::atomic<char> m_cSeparator{'|'};
    std::atomic<uint64_t> m_qwSessionID{0};
};
