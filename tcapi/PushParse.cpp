/*
 * Decodes server pushes in three packet layouts (route, roam and chain) and carries out those that
 * concern a user. Each Set reads the type and option, then a header of its own layout if HasHeader
 * says there is one, and ends in ParseBody, which acts by push type. ParseBody relies on the
 * layout's ManagedUser to find the user that a management push is meant for. What was read stays
 * in the object, and hosts fetch it by name through _get. Body and IX data are pointers into the
 * sequence's buffer, not copies, so the packet must outlive their use.
 */
#include "tcapi/PushParse.h"

#include <cctype>
#include <cstdarg>
#include <cstring>

#include "taapi/TAClient.h"
#include "taapi/TAEngine.h"
#include "taapi/TAIdentity.h"
#include "taapi/TAJob.h"
#include "taapi/TAPrintLog.h"
#include "taapi/TARpcUserInfo.h"
#include "taapi/TAWire.h"
#include "tcapi/TAClientRPC.h"

namespace {

using namespace ta_wire;

// Like its two siblings, collects the bytes first and then assembles them little-endian, so
// neither alignment nor the host's byte order matters. After a short read *v keeps its old value.
bool ReadU16(CSequence& in, uint16_t* v) {
    BYTE b[2];
    if (!in.Read(b, 2)) return false;
    *v = Get16(b);
    return true;
}

bool ReadU32(CSequence& in, uint32_t* v) {
    BYTE b[4];
    if (!in.Read(b, 4)) return false;
    *v = Get32(b);
    return true;
}

bool ReadU64(CSequence& in, uint64_t* v) {
    BYTE b[8];
    if (!in.Read(b, 8)) return false;
    *v = Get64(b);
    return true;
}

// The push level of roam and chain headers stays below this.
constexpr uint32_t kPushLevelLimit = 32;

}  // namespace

// ---- common part -----------------------------------------------------------------------------------

bool CPushParse::DecodeAPAddress(const char* text, uint32_t* serverId, uint32_t* userId) {
    // The address is 4 characters of server id and 8 of user id; anything behind the twelfth is
    // ignored. This length test is the only way to fail, and the outputs are then not written.
    if (!text || std::strlen(text) < 12) return false;
    auto digit = [](char c) -> uint32_t {
        if (c >= '0' && c <= '9') return static_cast<uint32_t>(c - '0');
        if (c >= 'A' && c <= 'Z') return static_cast<uint32_t>(c - 'A' + 10);
        if (c >= 'a' && c <= 'z') return static_cast<uint32_t>(c - 'a' + 10);
        // Any other character counts as 0 and does not make the address invalid.
        return 0;
    };
    uint32_t server = 0, user = 0;
    // "001A0000002B" gives server 1 * 16 + 10 = 26 and user 2 * 16 + 11 = 43.
    for (int i = 0; i < 4; ++i) server = server * 16 + digit(text[i]);
    for (int i = 4; i < 12; ++i) user = user * 16 + digit(text[i]);
    *serverId = server;
    *userId = user;
    return true;
}

// The name decides which arguments are taken from the list, so the caller must pass exactly the
// types read in that branch. For an unknown name nothing is taken and the result is false.
bool CPushParse::_set(const char* name, va_list args) {
    if (!name) return false;
    if (std::strcmp(name, "PushCmdDesc") == 0) {
        const char* text = va_arg(args, const char*);
        m_strDesc = text ? text : "";
    } else if (std::strcmp(name, "PushTQL") == 0) {
        // Only the pointer is kept, so the caller's data must stay alive as long as the body may
        // be asked for.
        m_pBody = va_arg(args, const uint8_t*);
        m_nBodyLength = va_arg(args, uint32_t);
    } else if (std::strcmp(name, "PushType") == 0) {
        m_dwPushType = va_arg(args, uint32_t);
    } else {
        return false;
    }
    return true;
}

// The caller passes one output pointer for most names, but two for a body, three for "PushKickOut"
// and "PushFallDown", and five for "PushIX". The derived classes answer their own name first and
// send the rest here.
bool CPushParse::_get(const char* name, va_list args) {
    TAPrintLog(5, "CPushParse::_get, %s", name ? name : "");
    if (!name) return false;
    // The helpers capture args by reference, so each call takes the next argument of the same
    // list. Their order in a branch is therefore the order in which the caller must pass its
    // pointers.
    auto u32 = [&](uint32_t value) { *va_arg(args, uint32_t*) = value; };
    auto text = [&](const char* value) { *va_arg(args, const char**) = value; };
    auto data = [&](const uint8_t* pointer, uint32_t length) {
        *va_arg(args, const uint8_t**) = pointer;
        *va_arg(args, uint32_t*) = length;
    };
    if (std::strcmp(name, "PushType") == 0) u32(m_dwPushType);
    else if (std::strcmp(name, "PushOption") == 0) u32(m_dwPushOption);
    else if (std::strcmp(name, "PushOrgID") == 0) u32(m_dwOrgID);
    else if (std::strcmp(name, "PushUID") == 0) text(m_pUID);
    else if (std::strcmp(name, "VUserID") == 0) u32(m_dwVUserID);
    else if (std::strcmp(name, "PushMsg") == 0) text(m_pMsg);
    else if (std::strcmp(name, "PushKickOut") == 0) {
        text(m_pKickFrom);
        text(m_szKickAddress);
        *va_arg(args, uint64_t*) = m_qwKickValue;
    } else if (std::strcmp(name, "PushIX") == 0) {
        *va_arg(args, uint8_t*) = m_cIXFuncType;
        *va_arg(args, uint16_t*) = m_wIXFuncID;
        u32(m_dwIXOrgID);
        data(m_pIXData, m_nIXLength);
    } else if (std::strcmp(name, "PushTQL") == 0 || std::strcmp(name, "PushTJS") == 0 ||
               std::strcmp(name, "PushBody") == 0) {
        // The three names return the same pair, which ParseBody fills for any push type that has
        // bytes left behind the header.
        data(m_pBody, m_nBodyLength);
    } else if (std::strcmp(name, "PushFallDown") == 0) {
        u32(m_dwFallServID);
        *va_arg(args, uint16_t*) = m_wFallServType;
        text(m_pFallServName);
    } else if (std::strcmp(name, "PushCmdDesc") == 0 || std::strcmp(name, "PushDesc") == 0) {
        text(m_strDesc);
    } else if (std::strcmp(name, "APNode") == 0) u32(m_dwAPNode);
    else if (std::strcmp(name, "APSession") == 0) u32(m_dwAPSession);
    else return false;
    return true;
}

// minimum is measured against the whole packet, including what a layout puts before the prefix.
// Route and roam pass 9, the 8 bytes read here and at least one more; chain passes 13 because of
// its 4-byte link id.
bool CPushParse::ReadPrefix(CSequence& in, int length, int minimum) {
    return length >= minimum && ReadU32(in, &m_dwPushType) && ReadU32(in, &m_dwPushOption);
}

// The packet does not say whether it has a header; the client's type does. Type 99 or higher means
// yes and a lower one means no. The return at the end also yields true when the client or its
// identity is missing, so such packets are read as having a header.
bool CPushParse::HasHeader() {
    CTAClient* client = m_pOwner ? m_pOwner->GetOwnerClient() : nullptr;
    CTAIdentity* identity = client ? client->GetIdentity() : nullptr;
    if (identity && identity->GetClientType() >= 99) return true;
    TAPrintLog(5, "%s : NULL OR GetClientType", Name());
    if (!client) TAPrintLog(5, "%s : NULL == m_pOriginJob->GetClient()", Name());
    else if (!identity) TAPrintLog(5, "%s : NULL == m_pOriginJob->GetClient()->GetIdentity()", Name());
    else TAPrintLog(5, "%s : %u", Name(), static_cast<unsigned>(identity->GetClientType()));
    return !client || !identity;
}

// Null means that the push must not be acted on: there is no owner, its client is no RPC client,
// it has no engine, or the session key was not exchanged. Fields read before the call stay
// available through _get.
CTAClientRPC* CPushParse::ActingClient(const char* what) {
    auto* client = dynamic_cast<CTAClientRPC*>(m_pOwner ? m_pOwner->GetOwnerClient() : nullptr);
    if (!client || !client->GetEngine()) return nullptr;
    // Who may be thrown out or changed is decided only over a server we know and a cipher
    // nobody else reads.
    if (!client->IsSessionKeyExchanged()) {
        TAPrintLog(2, "%s : %s over an unverified connection dropped", Name(), what);
        return nullptr;
    }
    return client;
}

// A user id counts only together with its server, so an address naming another server finds no one
// even if the same id exists here. The callers give the returned user back with DelRef.
CTARpcUserInfo* CPushParse::UserOfAddress(CTAClientRPC* client, const char* address) {
    uint32_t serverId = 0, userId = 0;
    if (!DecodeAPAddress(address, &serverId, &userId) || serverId != client->GetServerID()) return nullptr;
    return client->GetEngine()->GetRpcUser(userId);
}

void CPushParse::ParseBody(CSequence& in) {
    // Recorded before the type is looked at, so the body covers everything behind the header,
    // including fields that the cases below read separately. With no bytes left the two members
    // keep their earlier values.
    if (in.GetRemaining() > 0) {
        m_pBody = in.GetBuffer() + in.GetPosition();
        m_nBodyLength = static_cast<uint32_t>(in.GetRemaining());
    }
    switch (m_dwPushType) {
    case PUSHING_UNKNOWN:
        TAPrintLog(5, "CPushParse : UNKNOWN");
        break;
    case PUSHING_KICKOUT: {
        // The sender's address text, a 16-byte IP address and a 64-bit value, in this order. A
        // packet that ends early returns here and no user is thrown out.
        if (!in.ReadString(m_pKickFrom) || !in.Read(m_kickAddress.bytes, 16) || !ReadU64(in, &m_qwKickValue)) return;
        clibFormatIPAddr(m_kickAddress, m_szKickAddress, sizeof(m_szKickAddress));
        TAPrintLog(5, "CPushParse : KICKOUT, APFrom=%s", m_pKickFrom);
        CTAClientRPC* client = ActingClient("KICKOUT");
        if (!client) return;
        uint32_t serverId = 0, userId = 0;
        // Decoded only for the log line, so the result is not needed: a text that is too short
        // logs zeros, and UserOfAddress below tests it again.
        DecodeAPAddress(m_pKickFrom, &serverId, &userId);
        TAPrintLog(5, "CPushParse : KICKOUT, APFrom=%s,%d,%d", m_pKickFrom, serverId, userId);
        if (CTARpcUserInfo* user = UserOfAddress(client, m_pKickFrom)) {
            // The relation module is told while the reference is still held; DelRef comes last
            // because the user may be gone after it.
            client->GetEngine()->NotifyRelationModule("KickOut", user);
            user->DelRef("PUSHING_KICKOUT");
        }
        break;
    }
    case PUSHING_MSG:
        if (in.ReadString(m_pMsg)) TAPrintLog(5, "CPushParse : MSG=%s", m_pMsg);
        break;
    case PUSHING_IX:
        if (!in.Read(&m_cIXFuncType, 1) || !ReadU16(in, &m_wIXFuncID) || !ReadU32(in, &m_dwIXOrgID)) return;
        // The fields before this point take 1 + 2 + 4 = 7 bytes. Of a 20-byte body, 13 remain as
        // IX data, while m_pBody still points to all 20.
        m_pIXData = in.GetBuffer() + in.GetPosition();
        m_nIXLength = static_cast<uint32_t>(in.GetRemaining());
        TAPrintLog(5, "CPushParse : IX FuncType=%u,FuncID=%u,dwIXUOrgID=%u, Data=0x%p, DataLen=%u", m_cIXFuncType,
                   m_wIXFuncID, m_dwIXOrgID, static_cast<const void*>(m_pIXData), m_nIXLength);
        break;
    case PUSHING_TQL:
    case PUSHING_TJS:
        // Nothing is left to decode for either type, since the body was already recorded above the
        // switch.
        TAPrintLog(5, "CPushParse : TQL Data=0x%p, DataLen=%u", static_cast<const void*>(m_pBody), m_nBodyLength);
        break;
    case PUSHING_FALLDOWN:
        // The reads stop at the first one that fails, so a short packet may leave the server id
        // set without a type or name.
        if (ReadU32(in, &m_dwFallServID) && ReadU16(in, &m_wFallServType) && in.ReadString(m_pFallServName))
            TAPrintLog(5, "CPushParse : FALLDOWN ServID=%u, ServType=%u, ServName=%s", m_dwFallServID, m_wFallServType,
                       m_pFallServName);
        break;
    case PUSHING_CALLBOARD:
        TAPrintLog(5, "CPushParse : CALLBOARD");
        break;
    case PUSHING_URGENT:
        TAPrintLog(5, "CPushParse : URGENT");
        break;
    case PUSHING_S2S:
        TAPrintLog(5, "CPushParse : S2S");
        break;
    case PUSHING_USERMANAGE: {
        TAPrintLog(5, "CPushParse : USERMANAGE");
        CTAClientRPC* client = ActingClient("USERMANAGE");
        // Resolved by layout: route goes by address, roam by organisation and user id, chain by
        // link id.
        CTARpcUserInfo* user = client ? ManagedUser(client) : nullptr;
        if (!user) return;
        m_dwVUserID = user->m_dwVUserID;
        // Reads the new user data from the current position of the body. The notification follows
        // it so that the relation module sees the user as changed.
        user->SerializeUserR(in);
        client->GetEngine()->NotifyRelationModule("UserManage", user);
        user->DelRef("PUSHING_USERMANAGE");
        break;
    }
    case PUSHING_PERMISSION:
        TAPrintLog(5, "CPushParse : PERMISSION");
        break;
    case PUSHING_SSMANAGE: {
        TAPrintLog(5, "CPushParse : PUSHING_SSMANAGE");
        uint32_t set = 0, keep = 0, data1 = 0, data2 = 0;
        // All four words are read before a user is looked for, so a truncated packet changes
        // nothing.
        if (!ReadU32(in, &set) || !ReadU32(in, &keep) || !ReadU32(in, &data1) || !ReadU32(in, &data2)) return;
        CTAClientRPC* client = ActingClient("SSMANAGE");
        CTARpcUserInfo* user = client ? ManagedUser(client) : nullptr;
        if (!user) return;
        user->SSManager(set, keep, data1, data2);
        client->GetEngine()->NotifyRelationModule("SSManage", user);
        user->DelRef("PUSHING_SSMANAGE");
        break;
    }
    case PUSHING_MAXTYPE:
        TAPrintLog(5, "CPushParse : MAXTYPE");
        break;
    // An unlisted type is no error: its body stays available under "PushBody".
    default:
        break;
    }
}

// ---- route -----------------------------------------------------------------------------------------

bool CPushParse_X7Route::_get(const char* name, va_list args) {
    TAPrintLog(5, "CPushParse_X7Route::_get, %s", name ? name : "");
    if (name && std::strcmp(name, "PushAP") == 0) {
        *va_arg(args, const char**) = m_pAP;
        return true;
    }
    return CPushParse::_get(name, args);
}

CTARpcUserInfo* CPushParse_X7Route::ManagedUser(CTAClientRPC* client) { return UserOfAddress(client, m_pAP); }

void CPushParse_X7Route::UpdateUser(CSequence& section) {
    auto* client = dynamic_cast<CTAClientRPC*>(m_pOwner ? m_pOwner->GetOwnerClient() : nullptr);
    if (!client || !client->GetEngine()) return;
    if (CTARpcUserInfo* user = UserOfAddress(client, m_pAP)) {
        user->SerializeUserR(section);
        user->DelRef("CPushParse_X7Route::Set()");
    }
}

void CPushParse_X7Route::Set(const uint8_t* packet, int length) {
    if (!m_pOwner) return;
    CSequence in(const_cast<uint8_t*>(packet), length + 1, length);
    // A packet of 8 bytes or fewer is dropped before any field is set.
    if (!ReadPrefix(in, length, 9)) return;
    TAPrintLog(5, "CPushParse_X7Route : type=%u,option=%u", m_dwPushType, m_dwPushOption);
    if (HasHeader()) {
        CSequence outer, inner;
        uint8_t flag = 0;
        uint32_t level = 0;
        const char* desc = nullptr;
        // The outer block holds the address, an inner block, the description and the level, in
        // that order. A read that fails here ends Set before ParseBody, with the fields read so
        // far left in place.
        if (!in.ReadBlock(outer) || !outer.ReadString(m_pAP)) return;
        TAPrintLog(5, "CPushParse_X7Route : ap=%s", m_pAP);
        if (!outer.ReadBlock(inner) || !inner.Read(&flag, 1)) return;
        // A nonzero flag means the inner block names the user by organisation and id; with zero it
        // carries user data instead.
        if (flag != 0) {
            if (!ReadU32(inner, &m_dwOrgID) || !inner.ReadString(m_pUID)) return;
            TAPrintLog(5, "CPushParse_X7Route : OrgID=%u, UID=%s", m_dwOrgID, m_pUID);
        } else {
            UpdateUser(inner);
        }
        if (!outer.ReadString(desc) || !ReadU32(outer, &level)) return;
        m_strDesc = desc;
        TAPrintLog(5, "CPushParse_X7Route : PushingLv=%u, Desc=%s", level, desc);
    }
    // Without a header the body starts right behind the 8 prefix bytes.
    ParseBody(in);
}

// ---- roam ------------------------------------------------------------------------------------------

CTARpcUserInfo* CPushParse_X7Roam::ManagedUser(CTAClientRPC* client) {
    // Uses the organisation and user id that Set took from the header, so Set has to run before a
    // management push can find its user.
    return client->GetEngine()->FindRpcUser(m_dwOrgID, m_pUID);
}

void CPushParse_X7Roam::Set(const uint8_t* packet, int length) {
    CSequence in(const_cast<uint8_t*>(packet), length + 1, length);
    if (!ReadPrefix(in, length, 9)) return;
    TAPrintLog(5, "CPushParse_X7Roam : type=%u,option=%u", m_dwPushType, m_dwPushOption);
    if (HasHeader()) {
        CSequence outer;
        const char* desc = nullptr;
        uint32_t level = 0;
        // The operands are evaluated left to right, which makes this chain the order of the fields
        // in the packet. Do not reorder it.
        if (!in.ReadBlock(outer) || !ReadU32(outer, &m_dwAPNode) || !ReadU32(outer, &m_dwAPSession) ||
            !ReadU32(outer, &m_dwOrgID) || !outer.ReadString(m_pUID) || !outer.ReadString(desc))
            return;
        // Stored before the level is read, so the description can still be asked for when the
        // level is missing or too high.
        m_strDesc = desc;
        if (!ReadU32(outer, &level)) return;
        TAPrintLog(5, "CPushParse_X7Roam : %u, %u,%u,%s,%s,%u", m_dwAPNode, m_dwAPSession, m_dwOrgID, m_pUID, desc,
                   level);
        // Level 31 passes and 32 is dropped. The header fields stay readable, but ParseBody does
        // not run, so no body is recorded and no user is touched.
        if (level >= kPushLevelLimit) {
            TAPrintLog(5, "CPushParse_X7Roam : PushingLv=%u", level);
            return;
        }
    }
    ParseBody(in);
}

// ---- chain -----------------------------------------------------------------------------------------

bool CPushParse_X7Chain::_get(const char* name, va_list args) {
    TAPrintLog(5, "CPushParse_X7Chain::_get, %s", name ? name : "");
    if (name && std::strcmp(name, "PushLinkAsyncID") == 0) {
        *va_arg(args, uint32_t*) = m_dwLinkAsyncID;
        return true;
    }
    return CPushParse::_get(name, args);
}

CTARpcUserInfo* CPushParse_X7Chain::ManagedUser(CTAClientRPC* client) {
    // Chain pushes are tied to a user by the id at the start of the packet, which is there with or
    // without a header.
    return client->GetEngine()->GetUserByTransID(m_dwLinkAsyncID);
}

void CPushParse_X7Chain::Set(const uint8_t* packet, int length) {
    CSequence in(const_cast<uint8_t*>(packet), length + 1, length);
    // The link id comes before type and option, so 4 + 8 + 1 = 13 bytes are needed. The length is
    // tested first so that a short packet leaves the link id unchanged; ReadPrefix then gets the
    // full length, not what remains.
    if (length < 13 || !ReadU32(in, &m_dwLinkAsyncID) || !ReadPrefix(in, length, 13)) return;
    TAPrintLog(5, "CPushParse_X7Chain : type=%u,option=%u", m_dwPushType, m_dwPushOption);
    if (HasHeader()) {
        CSequence outer, inner;
        uint8_t flag = 0;
        if (!in.ReadBlock(outer) || !outer.ReadBlock(inner) || !inner.Read(&flag, 1)) return;
        if (flag != 0) {
            // A chain push for a named user carries no body.
            if (ReadU32(outer, &m_dwOrgID) && outer.ReadString(m_pUID))
                TAPrintLog(5, "CPushParse_X7Chain : OrgID=%u, UID=%s", m_dwOrgID, m_pUID);
            // ParseBody is skipped, so even a management type has no effect in this form, and only
            // the header fields can be asked for.
            return;
        }
        const char* desc = nullptr;
        uint32_t level = 0;
        if (!outer.ReadString(desc)) return;
        m_strDesc = desc;
        if (!ReadU32(outer, &level)) return;
        TAPrintLog(5, "CPushParse_X7Chain : CmdDesc=%s, PushingLv=%u", desc, level);
        // The same limit as for roam, again applied after the description is stored and before the
        // body is acted on.
        if (level >= kPushLevelLimit) return;
    }
    ParseBody(in);
}
