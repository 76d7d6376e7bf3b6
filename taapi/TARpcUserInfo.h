// CTARpcUserInfo: one virtual user served over the RPC clients. The engine makes the records in
// their pool, fills what the access point reported (CTAEngine::CreateRpcUser), keeps them by
// virtual user id and by transaction id, and counts references on them; the RPC family reads and
// completes them. A record goes back to its pool when its last reference is dropped.
#pragma once

#include <cstdint>

#include "clib/IPAddr.h"
#include "taapi/RTObject.h"
#include "taapi/TAObject.h"

class CTAEngine;
class CSequence;

class CTARpcUserInfo : public qor::IObject, public CRTObject {
    RT_DECLARE_CLASS(CTARpcUserInfo)
public:
    CTARpcUserInfo();
    ~CTARpcUserInfo() override;

    void SetEngine(CTAEngine* engine) { m_pEngine = engine; }
    CTAEngine* GetEngine() const { return m_pEngine; }
    // One reference more; logged with the count before.
    void AddRef();
    // One reference less, logged with the holder's name; at zero the engine takes the record back.
    void DelRef(const char* holder);
    uint32_t GetRefCount() const;

    void _release() override { DelRef("CTARpcUserInfo::_release"); }
    int _set(const char* name, va_list args) override;
    void _get(const char* name, va_list args) override;

    // The user section of invoke requests and pushes: 18 fields (texts zero-terminated, numbers
    // little-endian). FALSE when the buffer is too small; *written is the section's length.
    BOOL SerializeUserW(BYTE* buffer, int size, int* written) const;
    // Reads fields 1 to 17 of a user section from the sequence, stopping with FALSE at the first
    // field that is not complete; the fields read so far stay set.
    BOOL SerializeUserR(CSequence& sequence);

    // flags := (flags AND keep) OR set; both data words replaced.
    void SSManager(uint32_t set, uint32_t keep, uint32_t data1, uint32_t data2);

    // Texts keep their field size less one; null or empty empties them.
    void SetUserData(const char* text);
    void SetDevice(const char* text);
    void SetBuildName(const char* text);

    uint32_t m_dwServerID = 0;
    uint32_t m_dwSessionID = 0;
    uint32_t m_dwAPSocketID = 0;
    char m_szDevice[16] = {};
    char m_szBuildName[16] = {};
    uint16_t m_wClientType = 0;
    uint32_t m_dwClientVer = 0;
    IPADDR16 m_internetIp{};
    IPADDR16 m_ethernetIp{};
    uint8_t m_mac[6] = {};
    uint8_t m_cZoneID = 0;
    uint16_t m_wEntryPoint = 0;
    uint32_t m_dwUOrgID = 0;
    uint32_t m_dwRoleID = 0;
    char m_szUOrg[128] = {};
    char m_szUID[128] = {};
    char m_szUName[128] = {};
    uint32_t m_dwAccessCode = 0;
    char m_szVUserData[128] = {};
    uint32_t m_dwFlags = 0;
    uint32_t m_dwData1 = 0;
    uint32_t m_dwData2 = 0;
    uint32_t m_dwVUserID = 0;
    uint32_t m_dwCodePage = 936;

private:
    CTAEngine* m_pEngine = nullptr;
    volatile uint32_t m_nRef = 1;
};
