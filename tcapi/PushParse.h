// Server pushes of the RPC family. Each push job owns one parser that turns its packet into named
// values the session reads through the job's options. CPushParse holds the push types and their
// bodies; the three variants read the prefix and routing header of their routing:
//
//   CPushParse_X7Route  u32 type, u32 option; block {AP address, block {flag; org id + user id |
//                       user section}, description, push level}
//   CPushParse_X7Roam   u32 type, u32 option; block {AP node, AP session, org id, user id,
//                       description, push level < 32}
//   CPushParse_X7Chain  u32 link async id, u32 type, u32 option; block {block {flag}; org id +
//                       user id when the flag is set, else description and push level < 32}
//
// The header is left out for clients whose identity's client type is below 99. Kick-out, user
// management and session management pushes act on the engine's virtual users and tell the
// relation module, but only over a connection whose server was verified and whose session cipher
// is on; elsewhere they are logged and dropped.
#pragma once

#include <cstdint>

#include "clib/CSequence.h"
#include "clib/IPAddr.h"
#include "clib/TClibStr.h"

class CTAClientRPC;
class CTAJob;
class CTARpcUserInfo;

enum : uint32_t {
    PUSHING_UNKNOWN = 0,
    PUSHING_KICKOUT = 102,
    PUSHING_MSG = 103,
    PUSHING_IX = 104,
    PUSHING_TQL = 105,
    PUSHING_TJS = 106,
    PUSHING_FALLDOWN = 107,
    PUSHING_CALLBOARD = 108,
    PUSHING_URGENT = 109,
    PUSHING_S2S = 600,
    PUSHING_USERMANAGE = 601,
    PUSHING_PERMISSION = 603,
    PUSHING_SSMANAGE = 605,
    PUSHING_MAXTYPE = 613,
};

class CPushParse {
public:
    virtual ~CPushParse() = default;
    // "PushCmdDesc", "PushTQL", "PushType"; FALSE for another key.
    virtual bool _set(const char* name, va_list args);
    // Every push value; FALSE for a key that is not one.
    virtual bool _get(const char* name, va_list args);
    // Parses a packet that stays valid while the parser lives (its owner job keeps it).
    virtual void Set(const uint8_t* packet, int length) = 0;

    void SetOwner(CTAJob* owner) { m_pOwner = owner; }
    uint32_t GetPushType() const { return m_dwPushType; }

    // Decodes an access-point address: 4 digits of server id, 8 of virtual user id; letters
    // past 'F' count on. FALSE for a text shorter than 12 characters.
    static bool DecodeAPAddress(const char* text, uint32_t* serverId, uint32_t* userId);

protected:
    // The log name of the variant.
    virtual const char* Name() const = 0;
    // The user a user or session management push is about, with one reference; null when none.
    virtual CTARpcUserInfo* ManagedUser(CTAClientRPC* client) = 0;
    // Reads the type and option; FALSE for a packet shorter than the minimum.
    bool ReadPrefix(CSequence& in, int length, int minimum);
    // Whether the packet carries a routing header: always, unless the owner's client type is
    // below 99.
    bool HasHeader();
    // The body by push type from the current position.
    void ParseBody(CSequence& in);
    // The user named by an access-point address on this client's server, with one reference.
    static CTARpcUserInfo* UserOfAddress(CTAClientRPC* client, const char* address);
    // The owner's RPC client when it is attached to an engine and may act on users, else null.
    CTAClientRPC* ActingClient(const char* what);

    CTAJob* m_pOwner = nullptr;
    uint32_t m_dwPushType = 0;
    uint32_t m_dwPushOption = 0;
    uint32_t m_dwOrgID = 0;
    const char* m_pUID = "";
    uint32_t m_dwVUserID = 0;
    const char* m_pMsg = "";
    const char* m_pKickFrom = "";
    IPADDR16 m_kickAddress{};
    char m_szKickAddress[96] = {};
    uint64_t m_qwKickValue = 0;
    uint8_t m_cIXFuncType = 0;
    uint16_t m_wIXFuncID = 0;
    uint32_t m_dwIXOrgID = 0;
    const uint8_t* m_pIXData = nullptr;
    uint32_t m_nIXLength = 0;
    const uint8_t* m_pBody = nullptr;
    uint32_t m_nBodyLength = 0;
    uint32_t m_dwFallServID = 0;
    uint16_t m_wFallServType = 0;
    const char* m_pFallServName = "";
    TClibStr m_strDesc;
    uint32_t m_dwAPNode = 0;
    uint32_t m_dwAPSession = 0;
};

class CPushParse_X7Route : public CPushParse {
public:
    bool _get(const char* name, va_list args) override;
    void Set(const uint8_t* packet, int length) override;

protected:
    const char* Name() const override { return "CPushParse_X7Route"; }
    CTARpcUserInfo* ManagedUser(CTAClientRPC* client) override;

private:
    // A user section for the user the AP address names, on this client's server.
    void UpdateUser(CSequence& section);
    const char* m_pAP = "";
};

class CPushParse_X7Roam : public CPushParse {
public:
    void Set(const uint8_t* packet, int length) override;

protected:
    const char* Name() const override { return "CPushParse_X7Roam"; }
    CTARpcUserInfo* ManagedUser(CTAClientRPC* client) override;
};

class CPushParse_X7Chain : public CPushParse {
public:
    bool _get(const char* name, va_list args) override;
    void Set(const uint8_t* packet, int length) override;

protected:
    const char* Name() const override { return "CPushParse_X7Chain"; }
    CTARpcUserInfo* ManagedUser(CTAClientRPC* client) override;

private:
    uint32_t m_dwLinkAsyncID = 0;
};
