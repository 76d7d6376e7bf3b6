/*
 * Holds the identity of one virtual user, counts the references to it and moves it to and from its
 * wire form. SerializeUserW and SerializeUserR walk the same fields in the same order, so a change
 * to one must be made in the other. _set and _get reach fields by name through variable arguments,
 * where the name alone decides which type is taken from the list. The count starts at 1 for the
 * creator, and the DelRef that drops the last reference gives the record up.
 */
#include "taapi/TARpcUserInfo.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "clib/CSequence.h"
#include "taapi/Engine.h"
#include "taapi/TAEngine.h"
#include "taapi/TAPrintLog.h"
#include "taapi/TAWire.h"

namespace {

using namespace ta_wire;

// A text into the caller's buffer: at most *size - 1 bytes and a terminator; *size becomes the
// number of text bytes copied.
void CopyOut(char* buffer, int* size, const char* text) {
    // A null buffer, null size or size below 1 leaves everything untouched. With *size 4 and the
    // text "12345" the buffer gets "123" and *size becomes 3, the terminator not counted.
    if (!buffer || !size || *size <= 0) return;
    size_t n = std::min(std::strlen(text), static_cast<size_t>(*size - 1));
    std::memcpy(buffer, text, n);
    buffer[n] = '\0';
    *size = static_cast<int>(n);
}

}  // namespace

RT_IMPLEMENT_CLASS(CTARpcUserInfo, CRTObject)

CTARpcUserInfo::CTARpcUserInfo() { TAPrintLog(5, "CTARpcUserInfo(),0x%p", static_cast<void*>(this)); }

CTARpcUserInfo::~CTARpcUserInfo() { TAPrintLog(5, "~CTARpcUserInfo(),0x%p", static_cast<void*>(this)); }

void CTARpcUserInfo::AddRef() {
    uint32_t before = __atomic_fetch_add(&m_nRef, 1, __ATOMIC_SEQ_CST);
    TAPrintLog(5, "CTARpcUserInfo::AddRef() 0x%p,\trefcount=%u", static_cast<void*>(this), before);
}

void CTARpcUserInfo::DelRef(const char* holder) {
    // The subtraction and the reading of the old count are one atomic step, so when several
    // threads let go at once just one of them sees 1 and destroys the record. The others must not
    // touch its members after this, as it may already be gone.
    uint32_t before = __atomic_fetch_sub(&m_nRef, 1, __ATOMIC_SEQ_CST);
    TAPrintLog(5, "CTARpcUserInfo::DelRef() 0x%p, refcount=%u, %s", static_cast<void*>(this), before,
               holder ? holder : "");
    if (before != 1) return;
    // A record without an engine has no pool to return to and deletes itself.
    if (m_pEngine) m_pEngine->DestroyObject(this);
    else Delete();
}

// Only a snapshot: other threads may change the count before the caller uses it.
uint32_t CTARpcUserInfo::GetRefCount() const { return __atomic_load_n(&m_nRef, __ATOMIC_SEQ_CST); }

void CTARpcUserInfo::SSManager(uint32_t set, uint32_t keep, uint32_t data1, uint32_t data2) {
    TAPrintLog(5, "CTARpcUserInfo::SSManager() 0x%08X, 0x%08X, 0x%08X, 0x%08X", set, keep, data1, data2);
    // Bits in set win over keep: flags 0x0F with keep 0x03 and set 0x10 become 0x13.
    m_dwFlags = (m_dwFlags & keep) | set;
    m_dwData1 = data1;
    m_dwData2 = data2;
}

// The numbers and addresses take 71 bytes and the five texts add their length and a terminator
// each, so a section runs from 76 bytes with empty texts to 487 with full ones.
BOOL CTARpcUserInfo::SerializeUserW(BYTE* buffer, int size, int* written) const {
    CSequence out(buffer, size);
    BYTE number[4];
    auto u16 = [&](uint32_t v) { Put16(number, v); return out.Write(number, 2); };
    auto u32 = [&](uint32_t v) { Put32(number, v); return out.Write(number, 4); };
    out.WriteString(m_szDevice);
    out.Write(m_ethernetIp.bytes, 16);
    out.Write(m_mac, 6);
    out.WriteString(m_szBuildName);
    u16(m_wClientType);
    u32(m_dwClientVer);
    u16(m_wEntryPoint);
    out.Write(&m_cZoneID, 1);
    u32(m_dwUOrgID);
    out.WriteString(m_szUOrg);
    out.WriteString(m_szUID);
    u32(m_dwRoleID);
    out.WriteString(m_szUName);
    u32(m_dwAccessCode);
    out.Write(m_internetIp.bytes, 16);
    u32(m_dwServerID);
    u32(m_dwSessionID);
    u32(m_dwAPSocketID);
    // The single writes are not checked; the sequence remembers an overflow, and this one test at
    // the end covers them all. The reported length is then 0, whatever part of the buffer was
    // filled.
    if (written) *written = out.IsOverflow() ? 0 : out.GetLength();
    return out.IsOverflow() ? FALSE : TRUE;
}

// The access point socket id, last in the written section, is not read: m_dwAPSocketID keeps its
// value and those 4 bytes stay in the sequence for the caller.
BOOL CTARpcUserInfo::SerializeUserR(CSequence& in) {
    BYTE number[4];
    auto u16 = [&](uint16_t& v) {
        if (!in.Read(number, 2)) return false;
        v = Get16(number);
        return true;
    };
    auto u32 = [&](uint32_t& v) {
        if (!in.Read(number, 4)) return false;
        v = Get32(number);
        return true;
    };
    // A text longer than its field is cut, as the setters cut.
    auto text = [&](char* field, size_t size) {
        const char* read = nullptr;
        if (!in.ReadString(read)) return false;
        CopyText(field, size, read);
        return true;
    };
    // The && chain fixes the order of the reads and stops at the first that fails, so no later
    // field is filled from misplaced bytes.
    bool ok = text(m_szDevice, sizeof(m_szDevice)) && in.Read(m_ethernetIp.bytes, 16) && in.Read(m_mac, 6) &&
              text(m_szBuildName, sizeof(m_szBuildName)) && u16(m_wClientType) && u32(m_dwClientVer) &&
              u16(m_wEntryPoint) && in.Read(&m_cZoneID, 1) && u32(m_dwUOrgID) && text(m_szUOrg, sizeof(m_szUOrg)) &&
              text(m_szUID, sizeof(m_szUID)) && u32(m_dwRoleID) && text(m_szUName, sizeof(m_szUName)) &&
              u32(m_dwAccessCode) && in.Read(m_internetIp.bytes, 16) && u32(m_dwServerID) && u32(m_dwSessionID);
    return ok ? TRUE : FALSE;
}

void CTARpcUserInfo::SetUserData(const char* text) { CopyText(m_szVUserData, text); }
void CTARpcUserInfo::SetDevice(const char* text) { CopyText(m_szDevice, text); }
void CTARpcUserInfo::SetBuildName(const char* text) { CopyText(m_szBuildName, text); }

// Arguments narrower than int arrive promoted to int, so ZoneID and EntryPoint are taken as int
// and then cut to their width: a ZoneID of 300 is stored as 44. An unknown or null name takes no
// argument and returns -1.
int CTARpcUserInfo::_set(const char* name, va_list args) {
    std::string_view option(name ? name : "");
    if (option == "APSocketID") m_dwAPSocketID = va_arg(args, uint32_t);
    else if (option == "ZoneID") m_cZoneID = static_cast<uint8_t>(va_arg(args, int));
    else if (option == "EntryPoint") m_wEntryPoint = static_cast<uint16_t>(va_arg(args, int));
    else if (option == "UOrgID") m_dwUOrgID = va_arg(args, uint32_t);
    else if (option == "RoleID") m_dwRoleID = va_arg(args, uint32_t);
    else if (option == "UOrg") CopyText(m_szUOrg, va_arg(args, const char*));
    else if (option == "UID") CopyText(m_szUID, va_arg(args, const char*));
    else if (option == "UName") CopyText(m_szUName, va_arg(args, const char*));
    else if (option == "AccessCode") m_dwAccessCode = va_arg(args, uint32_t);
    else if (option == "VUserData") CopyText(m_szVUserData, va_arg(args, const char*));
    else if (option == "CodePage") m_dwCodePage = va_arg(args, uint32_t);
    else if (option == "UserManage") {
        const char* text = va_arg(args, const char*);
        (void)text;
        // Changes no field; it only tells the engine's relation module about this user, and
        // without an engine the call still returns 0.
        if (m_pEngine) m_pEngine->NotifyRelationModule("UserManage", this);
    } else {
        TAPrintLog(3, "CTARpcUserInfo::_set NOT FOUND %s", name ? name : "");
        return -1;
    }
    return 0;
}

void CTARpcUserInfo::_get(const char* name, va_list args) {
    TAPrintLog(5, "CTARpcUserInfo::_get, %s", name ? name : "");
    std::string_view option(name ? name : "");
    if (option == "Engine") {
        qor::taapi::IEngine* engine = m_pEngine ? m_pEngine->GetOwner() : nullptr;
        if (auto** out = va_arg(args, qor::taapi::IEngine**)) *out = engine;
    } else if (option == "ServerID" || option == "SessionID" || option == "APSocketID" || option == "ClientVer" ||
               option == "Flags" || option == "Data1" || option == "Data2" || option == "VUserID" ||
               option == "CodePage") {
        // The last arm stands for CodePage, the one name left of those admitted above. A name
        // added to that condition without an arm here would return the code page.
        uint32_t value = option == "ServerID"     ? m_dwServerID
                         : option == "SessionID"  ? m_dwSessionID
                         : option == "APSocketID" ? m_dwAPSocketID
                         : option == "ClientVer"  ? m_dwClientVer
                         : option == "Flags"      ? m_dwFlags
                         : option == "Data1"      ? m_dwData1
                         : option == "Data2"      ? m_dwData2
                         : option == "VUserID"    ? m_dwVUserID
                                                  : m_dwCodePage;
        if (auto* out = va_arg(args, uint32_t*)) *out = value;
    } else if (option == "ClientType") {
        // The client type is 16 bits wide, so the caller must pass a uint16_t pointer here, not
        // the uint32_t pointer of the other numbers.
        if (auto* out = va_arg(args, uint16_t*)) *out = m_wClientType;
    } else if (option == "Device" || option == "BuildName" || option == "VUserData" || option == "ObjClsName") {
        // The caller gets a pointer to the record's own text, not a copy: it holds only while the
        // record lives, and a later setter changes what it shows.
        const char* text = option == "Device"      ? m_szDevice
                           : option == "BuildName" ? m_szBuildName
                           : option == "VUserData" ? m_szVUserData
                                                   : "CTARpcUserInfo";
        if (auto** out = va_arg(args, const char**)) *out = text;
    } else if (option == "InternetIp" || option == "EthernetIp" || option == "MAC") {
        // These texts are built on the spot, so the caller supplies a buffer and a pointer to its
        // size, which comes back as the length copied.
        char* buffer = va_arg(args, char*);
        int* size = va_arg(args, int*);
        char text[64] = {};
        if (option == "MAC") {
            // Twelve digits without separators, such as "001A2B3C4D5E", so a caller needs 13 bytes
            // for the whole address.
            std::snprintf(text, sizeof(text), "%02X%02X%02X%02X%02X%02X", m_mac[0], m_mac[1], m_mac[2], m_mac[3],
                          m_mac[4], m_mac[5]);
        } else {
            clibFormatIPAddr(option == "InternetIp" ? m_internetIp : m_ethernetIp, text, sizeof(text));
        }
        CopyOut(buffer, size, text);
    } else {
        // The outputs of an unknown name are not touched, and with no return value the caller can
        // tell only by setting them beforehand.
        TAPrintLog(3, "CTARpcUserInfo::_get NOT FOUND %s", name ? name : "");
    }
}
