// CTAIdentity: who a client is towards its servers. Device and build texts, client type and
// version, entry point, connection preferences (persistent link, encryption level, weak
// algorithms, key kind), OEM name, login id, the login password (kept enciphered in memory) and a
// unique name. The engine makes one per client from the client's identity class, in that class's
// pool; the protocol families derive their identities from this class and read these values when
// they build their login and loader requests.
//
// Shared by a client and its clones: reference counted, destroyed by the engine at zero.
#pragma once

#include <cstdint>

#include "taapi/RTObject.h"
#include "taapi/SafeMemoryString.h"

class CTAEngine;

class CTAIdentity : public CRTObject {
    RT_DECLARE_CLASS(CTAIdentity)
public:
    CTAIdentity();
    ~CTAIdentity() override;

    void SetEngine(CTAEngine* engine) { m_pEngine = engine; }
    CTAEngine* GetEngine() const { return m_pEngine; }
    void AddRef();
    // Drops one reference; at zero the engine destroys the identity (TRUE when it did).
    BOOL Release();
    uint32_t GetRefCount() const;

    // Texts keep their field size less one and stay terminated; null or empty empties them.
    virtual void SetDevice(const char* text);
    virtual void SetBuildName(const char* text);
    virtual void SetClientType(uint16_t type) { m_wClientType = type; }
    virtual void SetClientVer(uint32_t version) { m_dwClientVer = version; }
    virtual void SetEntryPointID(uint16_t id) { m_wEntryPointID = id; }
    virtual void SetPersistentFlag(uint8_t flag) { m_cPersistentFlag = flag; }
    virtual void SetEncryptLv(uint8_t level) { m_cEncryptLv = level; }
    virtual void SetWeakAlgoRirm(uint8_t flag) { m_cWeakAlgoRirm = flag; }
    virtual void SetIdealPKIType(uint8_t type) { m_cIdealPKIType = type; }
    virtual void SetOEMName(const char* text);
    virtual void SetLoginID(const char* text);
    virtual const char* GetDevice() const { return m_szDevice; }
    virtual const char* GetBuildName() const { return m_szBuildName; }
    virtual uint16_t GetClientType() const { return m_wClientType; }
    virtual uint32_t GetClientVer() const { return m_dwClientVer; }
    virtual uint16_t GetEntryPointID() const { return m_wEntryPointID; }
    virtual uint8_t GetPersistentFlag() const { return m_cPersistentFlag; }
    // The requested encryption of requests: 2 or more prefers the session cipher.
    virtual uint8_t GetEncryptLv() const { return m_cEncryptLv; }
    virtual uint8_t GetWeakAlgoRirm() const { return m_cWeakAlgoRirm; }
    virtual uint8_t GetIdealPKIType() const { return m_cIdealPKIType; }
    virtual const char* GetOEMName() const { return m_szOEMName; }
    virtual const char* GetLoginID() const { return m_szLoginID; }
    virtual void SetUniqueName(const char* text);
    virtual const char* GetUniqueName() const { return m_szUniqueName; }
    virtual void SetLoginPass(const char* text);
    // Deciphers the password into buffer when *size can hold its stored form; *size becomes the
    // password's length. Nothing is written otherwise.
    virtual void GetLoginPass(char* buffer, int* size);

private:
    // The password store's key: eight bytes of the identity's own address.
    const uint8_t* FillKey();

    CTAEngine* m_pEngine = nullptr;
    volatile uint32_t m_nRef = 1;
    char m_szDevice[16] = {};
    char m_szBuildName[16] = {};
    uint16_t m_wClientType = 0;
    uint32_t m_dwClientVer = 0;
    uint16_t m_wEntryPointID = 0;
    uint8_t m_cPersistentFlag = 1;
    uint8_t m_cEncryptLv = 2;
    uint8_t m_cWeakAlgoRirm = 1;
    uint8_t m_cIdealPKIType = 0;
    char m_szOEMName[64] = {};
    char m_szLoginID[64] = {};
    uint8_t m_key[8] = {};
    SafeMemoryString m_loginPass;
    char m_szUniqueName[64] = {};
};
