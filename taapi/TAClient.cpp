/*
 * Holds one client's connection state, job filters and route cache, and gives access to these and
 * to its identity and peer through options addressed by name. _set and _get match the name and
 * then read the va_list, so the caller's argument types and order must fit the branch exactly.
 * m_lock guards the connection state and the job filters, m_routeLock guards the route cache, and
 * the two are not held together here. AddRouteInfo puts a remembered route into a request,
 * SaveRouteInfo keeps the one an answer carries, and ResetOnClose forgets them.
 */
#include "taapi/TAClient.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "clib/Files.h"
#include "clib/IPAddr.h"
#include "clib/clibText.h"
#include "crypto/TPKI.h"
#include "formats/Json.h"
#include "skep/SkepPeer.h"
#include "taapi/Engine.h"
#include "taapi/TAEngine.h"
#include "taapi/TAIdentity.h"
#include "taapi/TAMachineInfo.h"
#include "taapi/TAPrintLog.h"
#include "taapi/TAWire.h"

namespace {

using namespace ta_wire;

// The option getters' copy: at most *size - 1 bytes and a terminator; *size becomes the count of
// text bytes copied. A buffer without room is left alone.
void CopyOut(char* buffer, int* size, const char* text, size_t length) {
    // *size is the buffer's capacity going in and the text length coming out, so a caller must set
    // it again before reusing the buffer. With *size 8 and ten characters of text, seven are
    // copied, buffer[7] gets the terminator and *size becomes 7. With *size 1 only the terminator
    // is written and *size becomes 0.
    if (!buffer || !size || *size <= 0) return;
    size_t n = std::min(length, static_cast<size_t>(*size - 1));
    std::memcpy(buffer, text, n);
    buffer[n] = '\0';
    *size = static_cast<int>(n);
}

void CopyOut(char* buffer, int* size, const char* text) { CopyOut(buffer, size, text, std::strlen(text)); }

bool Is(const char* name, const char* option) { return std::strcmp(name, option) == 0; }

}  // namespace

RT_IMPLEMENT_ABSTRACT_CLASS(CTAClient, CRTObject)

void CTAClient::Attach(CTAEngine* engine, DWORD number) {
    m_pEngine = engine;
    m_dwLinkId = number;
    SetModel(engine);
    // The configured timeout is a starting value that the "JobTimeOut" option can replace, so
    // attaching again would undo that option. Without an engine the present value stays.
    if (engine) m_nJobTimeout = static_cast<uint32_t>(engine->Config().nJobTimeout);
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    m_nConnState = TACLIENT_IDLE;
}

void CTAClient::SetCluster(CTACluster* cluster) {
    // Only the number is kept, and GetCluster looks the record up afresh at each call, so no
    // cluster pointer is held in between. A null cluster leaves the present choice alone.
    if (cluster) m_nClusterId = static_cast<uint32_t>(cluster->m_nID);
}

void CTAClient::_release() { CSkepClient::Release(nullptr, 0); }

CTACluster* CTAClient::GetCluster() { return m_pEngine ? m_pEngine->FindCluster(static_cast<int>(m_nClusterId)) : nullptr; }

// Returns 0 for a known name and -1 for an unknown one. A 0 does not prove that anything changed:
// an unregistered job class, an unknown cluster number, or an identity option on a client without
// an identity is passed over silently. A null name is replaced first because strcmp must not be
// given null.
int CTAClient::_set(const char* name, va_list args) {
    if (!name) name = "";
    if (Is(name, "JobFilter")) {
        const char* cls = va_arg(args, const char*);
        const RTCLASS* record = m_pEngine ? m_pEngine->FindJobClass(cls) : nullptr;
        if (record) {
            // This option is a toggle: naming a class that is already in the set takes it out, so
            // sending the same name twice restores the earlier state.
            if (IsJobFilterClass(record)) RemoveJobFilterClass(record);
            else AddJobFilterClass(record);
        }
    } else if (Is(name, "JobFilterProc")) {
        auto proc = va_arg(args, PFN_TA_JOB_FILTER);
        void* data = va_arg(args, void*);
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        // Through this option the first non-null procedure stays and later ones are ignored,
        // whereas SetJobFilterProc replaces the pair regardless. Procedure and data change under
        // one lock so that GetJobFilterProc cannot return a procedure with another one's data.
        if (!m_pfnJobFilter) {
            m_pfnJobFilter = proc;
            m_pJobFilterData = data;
        }
    } else if (Is(name, "ClientData")) {
        m_pClientData = va_arg(args, void*);
    } else if (Is(name, "UID") || Is(name, "InputUID")) {
        CopyText(m_szUID, va_arg(args, const char*));
    } else if (Is(name, "ClusterID")) {
        uint32_t id = va_arg(args, uint32_t);
        if (CTACluster* cluster = m_pEngine ? m_pEngine->FindCluster(static_cast<int>(id)) : nullptr) SetCluster(cluster);
    } else if (IsIdentityOption(name)) {
        SetIdentityOption(name, args);
    } else if (Is(name, "JobTimeOut")) {
        m_nJobTimeout = va_arg(args, uint32_t);
    } else if (Is(name, "MachineInfo")) {
        const char* text = va_arg(args, const char*);
        // With a text set here, ComposeMachineInfo no longer asks the peer for its connection
        // facts.
        m_strMachineInfo = text ? text : "";
    } else if (Is(name, "MachineInfoItem")) {
        const char* text = va_arg(args, const char*);
        // The device description is personal data: its size only.
        TAPrintLog(5, "CTAClient::_set %s,%zu bytes", name, text ? std::strlen(text) : size_t{0});
        m_strMachineInfoItem = text ? text : "";
    } else if (Is(name, "InternetIp")) {
        const char* text = va_arg(args, const char*);
        SetInternetAddress(text);
    } else if (Is(name, "QorPName")) {
        CopyText(m_szQorPName, va_arg(args, const char*));
    } else if (Is(name, "QorUName")) {
        CopyText(m_szQorUName, va_arg(args, const char*));
    } else if (Is(name, "QorUToken")) {
        CopyText(m_szQorUToken, va_arg(args, const char*));
    } else if (Is(name, "InputUIDType")) {
        m_nInputUIDType = static_cast<uint8_t>(va_arg(args, int));
    } else if (Is(name, "QSID")) {
        // Two arguments travel under this one name, the number first and then the text.
        m_nQSID = va_arg(args, uint32_t);
        CopyText(m_szQSID, va_arg(args, const char*));
    } else if (Is(name, "HaveBalance")) {
        m_bHaveBalance = va_arg(args, int) != 0;
    } else if (Is(name, "VerifySignOfServ")) {
        m_bVerifySignOfServ = va_arg(args, int) != 0;
    } else {
        TAPrintLog(3, "CTAClient::_set NOT FOUND %s", name);
        return -1;
    }
    return 0;
}

// The list must stay in step with SetIdentityOption. A name missing here ends in the "NOT FOUND"
// branch of _set. A name added only here reaches the last branch of SetIdentityOption, where an
// int is read and handed to SetWeakAlgoRirm.
bool CTAClient::IsIdentityOption(const char* name) {
    static constexpr const char* kOptions[] = {"IdentityInfo", "LoginID", "LoginPass", "Device", "BuildName",
                                               "OEMName", "ClientType", "EntryPointID", "ClientVer",
                                               "PersistentFlag", "EncryptLv", "IdealPKIType", "WeakAlgoRirm"};
    for (const char* option : kOptions) {
        if (Is(name, option)) return true;
    }
    return false;
}

void CTAClient::SetIdentityOption(const char* name, va_list args) {
    // The options are known even without an identity; they then change nothing.
    CTAIdentity* id = m_pIdentity;
    if (Is(name, "IdentityInfo")) {
        // These twelve reads fix the order in which the caller must pass the values; note that
        // weak comes before pki, and oem only after both. The flags and small numbers are read as
        // int because variadic arguments arrive promoted.
        const char* device = va_arg(args, const char*);
        const char* build = va_arg(args, const char*);
        int type = va_arg(args, int);
        const char* version = va_arg(args, const char*);
        int entry = va_arg(args, int);
        int persistent = va_arg(args, int);
        int level = va_arg(args, int);
        int weak = va_arg(args, int);
        int pki = va_arg(args, int);
        const char* oem = va_arg(args, const char*);
        const char* login = va_arg(args, const char*);
        const char* password = va_arg(args, const char*);
        if (!id) return;
        id->SetDevice(device);
        id->SetBuildName(build);
        id->SetClientType(static_cast<uint16_t>(type));
        // Here the version comes as text and is packed by clibParseVersionDword, while the
        // separate "ClientVer" option takes the finished number. A null text gives version 0.
        id->SetClientVer(version ? clibParseVersionDword(version) : 0);
        id->SetEntryPointID(static_cast<uint16_t>(entry));
        id->SetPersistentFlag(static_cast<uint8_t>(persistent));
        id->SetEncryptLv(static_cast<uint8_t>(level));
        id->SetWeakAlgoRirm(weak != 0);
        id->SetIdealPKIType(static_cast<uint8_t>(pki));
        id->SetOEMName(oem);
        id->SetLoginID(login);
        id->SetLoginPass(password);
    } else if (Is(name, "LoginID") || Is(name, "LoginPass") || Is(name, "Device") || Is(name, "BuildName") ||
               Is(name, "OEMName")) {
        const char* text = va_arg(args, const char*);
        if (!id) return;
        if (Is(name, "LoginID")) id->SetLoginID(text);
        else if (Is(name, "LoginPass")) id->SetLoginPass(text);
        else if (Is(name, "Device")) id->SetDevice(text);
        else if (Is(name, "BuildName")) id->SetBuildName(text);
        else id->SetOEMName(text);
    } else if (Is(name, "ClientVer")) {
        uint32_t version = va_arg(args, uint32_t);
        if (id) id->SetClientVer(version);
    } else {
        // The 16- and 8-bit values arrive promoted to int.
        int value = va_arg(args, int);
        if (!id) return;
        if (Is(name, "ClientType")) id->SetClientType(static_cast<uint16_t>(value));
        else if (Is(name, "EntryPointID")) id->SetEntryPointID(static_cast<uint16_t>(value));
        else if (Is(name, "PersistentFlag")) id->SetPersistentFlag(static_cast<uint8_t>(value));
        else if (Is(name, "EncryptLv")) id->SetEncryptLv(static_cast<uint8_t>(value));
        else if (Is(name, "IdealPKIType")) id->SetIdealPKIType(static_cast<uint8_t>(value));
        else id->SetWeakAlgoRirm(value != 0);
    }
}

void CTAClient::SetInternetAddress(const char* text) {
    if (!text) return;
    // The expected form is "address,port", and whatever follows a second comma is dropped:
    // "A,8080,x" gives address "A" and port 8080. Without a comma the port text stays empty and
    // atoi turns it into 0.
    const char* comma = std::strchr(text, ',');
    std::string address(text, comma ? static_cast<size_t>(comma - text) : std::strlen(text));
    std::string port;
    if (comma) {
        const char* end = std::strchr(comma + 1, ',');
        port.assign(comma + 1, end ? static_cast<size_t>(end - comma - 1) : std::strlen(comma + 1));
    }
    CSkepPeer* peer = GetPeer();
    if (!peer) return;
    // The peer's third address record holds the internet address the host reports.
    peer->SetAddress3(clibParseIPAddr(address.c_str()), static_cast<uint16_t>(std::atoi(port.c_str())));
    peer->Release();
}

std::string CTAClient::ComposeMachineInfo() {
    TAMachinePeerFacts facts;
    if (m_strMachineInfo.empty()) {
        if (CSkepPeer* peer = GetPeer()) {
            char text[128] = {};
            // strnlen stops the copy after 127 characters even when no terminator has been met by
            // then.
            facts.connectionText.assign(peer->GetConnectionText(), ::strnlen(peer->GetConnectionText(), 127));
            IPADDR16 local = peer->GetLocalAddress();
            clibFormatIPAddr(local, text, sizeof(text));
            facts.localAddress = text;
            facts.localIsIPv4 = clibIsIPv4Addr(local) != FALSE;
            clibFormatIPAddr(peer->GetAddress3(), text, sizeof(text));
            facts.internetAddress = text;
            facts.internetPort = std::to_string(peer->GetPort3());
            peer->Release();
        }
    }
    char program[260] = {};
    GetModuleFileName(nullptr, program, sizeof(program));
    // Only the name behind the last slash is reported: "/opt/app/run" gives "run". A path without
    // a slash is used whole.
    const char* slash = std::strrchr(program, '/');
    std::string proxy;
    if (m_pEngine) {
        const CTAEngineConfig& config = m_pEngine->Config();
        // nQorProxyType is asked first, so its server is the one reported even when nProxyType is
        // set as well. With neither set, the proxy text stays empty.
        if (config.nQorProxyType) proxy = config.szQorProxyServer;
        else if (config.nProxyType) proxy = config.szProxyServer;
    }
    static const TAMachineRecord kEmpty{};
    return CTAMachineInfo::Compose(m_pEngine ? m_pEngine->MachineRecord() : kEmpty, facts, m_strMachineInfo.c_str(),
                                   m_strMachineInfoItem.c_str(), proxy.c_str(), slash ? slash + 1 : program);
}

// There is no result to tell success. An unknown name, or an identity or peer option on a client
// that lacks the identity or peer, leaves the caller's variables as they were, so a caller who
// needs to know must preset them.
void CTAClient::_get(const char* name, va_list args) {
    if (!name) name = "";
    TAPrintLog(5, "CTAClient::_get, %s", name);
    if (Is(name, "ClientData")) {
        *va_arg(args, void**) = m_pClientData;
    } else if (Is(name, "UID")) {
        char* buffer = va_arg(args, char*);
        int* size = va_arg(args, int*);
        CopyOut(buffer, size, m_szUID);
    } else if (Is(name, "ClusterID")) {
        uint32_t* cluster = va_arg(args, uint32_t*);
        uint32_t* host = va_arg(args, uint32_t*);
        // The cluster number is written only when the engine still finds the record; the host
        // number does not depend on that look-up.
        if (CTACluster* record = GetCluster(); record && cluster) *cluster = static_cast<uint32_t>(record->m_nID);
        if (host) *host = m_nHostId;
    } else if (Is(name, "HostID")) {
        if (uint32_t* host = va_arg(args, uint32_t*)) *host = m_nHostId;
    } else if (Is(name, "Engine")) {
        void** out = va_arg(args, void**);
        if (m_pEngine && m_pEngine->GetOwner()) {
            qor::taapi::IEngine* engine = m_pEngine->GetOwner();
            TAPrintLog(5, "CTAClient::_get, Engine = 0x%p", static_cast<void*>(engine));
            if (out) *out = engine;
        } else {
            TAPrintLog(5, "CTAClient::_get %s, Engine = NULL", name);
        }
    } else if (GetPeerOption(name, args)) {
    } else if (Is(name, "LoginID") || Is(name, "UniqueName")) {
        char* buffer = va_arg(args, char*);
        int* size = va_arg(args, int*);
        if (m_pIdentity)
            CopyOut(buffer, size, Is(name, "LoginID") ? m_pIdentity->GetLoginID() : m_pIdentity->GetUniqueName());
    } else if (Is(name, "LoginPass")) {
        char* buffer = va_arg(args, char*);
        int* size = va_arg(args, int*);
        if (m_pIdentity) m_pIdentity->GetLoginPass(buffer, size);
    } else if (Is(name, "Device") || Is(name, "BuildName") || Is(name, "OEMName")) {
        // These three hand over the pointer the identity returns instead of filling a buffer, so
        // the caller passes a const char** and no size.
        const char** out = va_arg(args, const char**);
        if (m_pIdentity && out) {
            *out = Is(name, "Device") ? m_pIdentity->GetDevice()
                   : Is(name, "BuildName") ? m_pIdentity->GetBuildName()
                                          : m_pIdentity->GetOEMName();
        }
    } else if (Is(name, "ObjClsName")) {
        *va_arg(args, const char**) = GetRuntimeClass()->name;
    } else if (Is(name, "MachineInfo")) {
        char* buffer = va_arg(args, char*);
        int* size = va_arg(args, int*);
        // The arguments are tested before the text is composed, which spares the peer look-up and
        // the formatting when there is nowhere to put the result.
        if (!buffer || !size || *size <= 0) return;
        std::string text = ComposeMachineInfo();
        // The composed text is cut to the buffer less one and terminated.
        size_t n = std::min(text.size(), static_cast<size_t>(*size - 1));
        std::memcpy(buffer, text.data(), n);
        buffer[n] = '\0';
        *size = static_cast<int>(n);
    } else {
        TAPrintLog(3, "CTAClient::_get NOT FOUND %s", name);
    }
}

BOOL CTAClient::GetPeerOption(const char* name, va_list args) {
    static constexpr const char* kOptions[] = {"CurrentConnectInfo", "CurrentConnectInfoEx", "NetworkSecurity",
                                               "ServDesc", "EthernetIp", "InternetIp", "MAC"};
    // The name is tested before any argument is read, because _get goes on to use the same args in
    // its later branches when this returns FALSE. TRUE means only that the name belongs here;
    // without a peer nothing has been written.
    if (std::none_of(std::begin(kOptions), std::end(kOptions), [&](const char* o) { return Is(name, o); }))
        return FALSE;
    // The peer comes with a reference that must be given back, so every branch below runs on to
    // the Release at the end instead of returning early.
    CSkepPeer* peer = GetPeer();
    if (!peer) return TRUE;
    char text[128] = {};
    if (Is(name, "CurrentConnectInfo") || Is(name, "CurrentConnectInfoEx")) {
        char* buffer = va_arg(args, char*);
        int* size = va_arg(args, int*);
        int* port = va_arg(args, int*);
        CopyOut(buffer, size, peer->GetHostText());
        if (port) *port = peer->GetHostPort();
        // The longer option starts with the same three arguments and adds three more. These may be
        // read only under its own name, since a caller of the plain option has not passed them.
        if (Is(name, "CurrentConnectInfoEx")) {
            uint32_t* host = va_arg(args, uint32_t*);
            char* buffer2 = va_arg(args, char*);
            int* size2 = va_arg(args, int*);
            if (host) *host = m_nHostId;
            CopyOut(buffer2, size2, peer->GetNameText());
        }
    } else if (Is(name, "NetworkSecurity")) {
        // Key kind and size in bits, then the session cipher, the digest algorithm and whether a
        // session key is in force.
        int* outs[5];
        // All five pointers are taken from the list before anything is written. A null one marks a
        // value the caller does not want, but it must still be passed to hold its place.
        for (int*& out : outs) out = va_arg(args, int*);
        int values[5] = {peer->GetKeyType(), TPKI::GetKeyBits(peer->GetKeyType(), peer->GetKeySizeIndex()),
                         peer->GetSessionCipher(), peer->GetDigestAlgorithm(), peer->HasSessionKey() ? 1 : 0};
        for (int i = 0; i < 5; ++i) {
            if (outs[i]) *outs[i] = values[i];
        }
    } else if (Is(name, "ServDesc")) {
        char* buffer = va_arg(args, char*);
        int* size = va_arg(args, int*);
        static constexpr const char* kKinds[] = {"(RSA-%d)", "(RSA2-%d)", "(ECC1-%d)", "(SM2-%d)", "(ECC2-%d)"};
        int kind = peer->GetKeyType();
        // The key kind is the index into kKinds: kind 1 with 2048 bits gives "(RSA2-2048)". A kind
        // outside 0 to 4 writes nothing and leaves *size unchanged.
        if (kind >= 0 && kind < 5) {
            int n = std::snprintf(text, sizeof(text), kKinds[kind], TPKI::GetKeyBits(kind, peer->GetKeySizeIndex()));
            CopyOut(buffer, size, text, static_cast<size_t>(n));
        }
    } else {
        char* buffer = va_arg(args, char*);
        int* size = va_arg(args, int*);
        if (Is(name, "EthernetIp")) {
            clibFormatIPAddr(peer->GetLocalAddress(), text, sizeof(text));
        } else if (Is(name, "InternetIp")) {
            // The result has the same "address,port" form that SetInternetAddress reads, so the
            // two must be changed together.
            char address[64] = {};
            clibFormatIPAddr(peer->GetAddress3(), address, sizeof(address));
            std::snprintf(text, sizeof(text), "%s,%d", address, peer->GetPort3());
        } else {
            // The mask keeps the low 48 bits and the format pads them to twelve digits:
            // 0x1A2B3C4D5E becomes "001A2B3C4D5E".
            std::snprintf(text, sizeof(text), "%012llX",
                          static_cast<unsigned long long>(peer->GetMacAddress() & 0xFFFFFFFFFFFFull));
        }
        CopyOut(buffer, size, text);
    }
    peer->Release();
    return TRUE;
}

uint32_t CTAClient::GetConnState() {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    return m_nConnState;
}

void CTAClient::SetConnState(uint32_t state) {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    m_nConnState = state;
}

// Test and change happen under one lock, so when two threads both try to move the client from idle
// to connecting, just one gets TRUE. GetConnState followed by SetConnState would let both through.
BOOL CTAClient::ChangeConnState(uint32_t from, uint32_t to) {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (m_nConnState != from) return FALSE;
    m_nConnState = to;
    return TRUE;
}

// The base client builds no requests and accepts no answers: the builders report FALSE or null,
// and the handlers report FALSE without looking at their arguments.
BOOL CTAClient::BalanceRequestBuilder(BYTE*, int, const IPADDR16&, UINT64, uint16_t*, int*) { return FALSE; }
BOOL CTAClient::BalanceAnswerHandler(const BYTE*, int, FINDINFO*) { return FALSE; }
SKEPTRANS* CTAClient::LoaderRequestBuilder(CTAPeer*, int) { return nullptr; }
BOOL CTAClient::LoaderAnswerHandler(CTAPeer*, SKEPMSG*, TAOpenCandidate*) { return FALSE; }
SKEPTRANS* CTAClient::HeartBeatRequestBuilder(CTAPeer*, int) { return nullptr; }
BOOL CTAClient::HeartBeatAnswerHandler(CTAPeer*, SKEPMSG*) { return FALSE; }
SKEPTRANS* CTAClient::CloseRequestBuilder(CTAPeer*, int) { return nullptr; }
BOOL CTAClient::CloseAnswerHandler(CTAPeer*, SKEPMSG*) { return FALSE; }

void CTAClient::ResetConnecting() {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    // Only an unfinished attempt goes back to idle. If the state has meanwhile become established,
    // a late call changes nothing.
    if (m_nConnState == TACLIENT_CONNECTING) m_nConnState = TACLIENT_IDLE;
}

void CTAClient::Destroy() {
    if (m_pEngine) {
        // The member is cleared before the reference is released, so it does not go on pointing at
        // an identity this client has given up. DestroyObject is then handed the client itself, so
        // no member may be touched after that call.
        CTAIdentity* identity = m_pIdentity;
        m_pIdentity = nullptr;
        if (identity) identity->Release();
        m_pEngine->DestroyObject(this);
        return;
    }
    CSkepClient::Destroy();
}

void CTAClient::ResetOnClose() {
    {
        // Each lock is dropped at the end of its own block before the next is taken, so no order
        // between the two has to be kept.
        std::lock_guard<std::mutex> guard(m_routeLock);
        m_routes.clear();
    }
    ClearCloseFlag();
    {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        // Any state but established is left alone, so closing does not knock a connection attempt
        // under way back to idle; ResetConnecting is the method for that.
        if (m_nConnState == TACLIENT_ESTABLISHED) m_nConnState = TACLIENT_IDLE;
    }
    SetSessionKeyExchanged(false);
}

void CTAClient::AddJobFilterClass(const RTCLASS* cls) {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (cls) m_jobFilterClasses.insert(cls);
}

void CTAClient::RemoveJobFilterClass(const RTCLASS* cls) {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    m_jobFilterClasses.erase(cls);
}

bool CTAClient::IsJobFilterClass(const RTCLASS* cls) {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    // The match is on the exact class record. A class derived from a listed one is not found.
    return m_jobFilterClasses.count(cls) != 0;
}

void CTAClient::GetJobFilterProc(PFN_TA_JOB_FILTER* proc, void** data) {
    // Both values are copied under one lock so that they belong together. Either pointer may be
    // null when the caller wants just the other value.
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (proc) *proc = m_pfnJobFilter;
    if (data) *data = m_pJobFilterData;
}

void CTAClient::SetJobFilterProc(PFN_TA_JOB_FILTER proc, void* data) {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    m_pfnJobFilter = proc;
    m_pJobFilterData = data;
}

CSkepJob* CTAClient::GetBeginFilterJob() {
    // The lock covers the reading of the pointer, not what the caller does with the job
    // afterwards.
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    return m_pJobBeginFilter;
}

void CTAClient::SetBeginFilterJob(CSkepJob* job) {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    m_pJobBeginFilter = job;
}

bool CTAClient::LookupRoute(char* buffer, size_t size, const char* key, int lifetime, INT64 now) {
    if (!key) return false;
    std::lock_guard<std::mutex> guard(m_routeLock);
    auto it = m_routes.find(key);
    if (it == m_routes.end()) return false;
    // Age counts from the last use, since a hit renews the time below. With lifetime 60, an entry
    // stored at 100 and looked up at 150 has its time moved to 150, so the next look-up succeeds
    // up to 210; at 211 the difference is 61 and the entry is erased.
    if (now - it->second.time > lifetime) {
        m_routes.erase(it);
        return false;
    }
    it->second.time = now;
    // The buffer is optional: without one the call still tells whether the entry is live, and
    // still renews it. A value too long for the buffer is cut, and the result is true all the
    // same.
    if (buffer && size) {
        size_t n = std::min(it->second.text.size(), size - 1);
        std::memcpy(buffer, it->second.text.data(), n);
        buffer[n] = '\0';
    }
    return true;
}

void CTAClient::StoreRoute(const char* key, const char* value, INT64 now) {
    if (!key) return;
    std::lock_guard<std::mutex> guard(m_routeLock);
    // An existing entry is replaced and its age starts again. The time must come from the same
    // clock and in the same unit as the one given to LookupRoute, which simply subtracts the two.
    m_routes[key] = RouteValue{value ? value : "", now};
}

size_t CTAClient::RouteCount() {
    std::lock_guard<std::mutex> guard(m_routeLock);
    return m_routes.size();
}

namespace {
const TACallRoute* MatchRoute(CTAEngine* engine, const char* call) {
    if (!engine || !call) return nullptr;
    // The first matching entry wins, so a broad pattern placed early hides narrower ones behind
    // it.
    for (const TACallRoute& route : engine->Routes()) {
        if (clibWildcardMatch(call, route.call.c_str())) return &route;
    }
    return nullptr;
}
}  // namespace

void CTAClient::AddRouteInfo(JsonVariant* request, const char* call, INT64 now) {
    const TACallRoute* route = MatchRoute(m_pEngine, call);
    if (!route || route->cluster.empty() || !request) return;
    char value[256] = {};
    JsonVariantPtr text;
    // The cache key is the route's cluster, not the call, so calls that match different entries of
    // the same cluster share one remembered value. A live value goes out as "RI". If it is
    // missing, expired or has no text, the request carries "RIR" instead. The buffer limits the
    // value sent to 255 bytes.
    if (LookupRoute(value, sizeof(value), route->cluster.c_str(), route->expireTime, now) && value[0]) {
        text = JsonVariantCreateString(value);
        JsonVariantSetMember(request, "RI", text.Get());
    } else {
        text = JsonVariantCreateString("1");
        JsonVariantSetMember(request, "RIR", text.Get());
    }
}

void CTAClient::SaveRouteInfo(const char* call, const char* answer, int length, INT64 now) {
    const TACallRoute* route = MatchRoute(m_pEngine, call);
    if (!route || route->cluster.empty()) return;
    if (!answer || length <= 0) {
        StoreRoute(route->cluster.c_str(), "", now);
        return;
    }
    CJson document;
    // The answer is parsed as code page 936, which is GBK. When it does not parse, or has no "RI"
    // or a null one, the remembered value stays as it was, unlike the absent answer above, which
    // overwrites it.
    if (!document.Parse(answer, length, 936, 936)) return;
    JsonVariantPtr value = JsonVariantGetMember(document.PeekRoot(), "RI", 0);
    if (!value.Get() || JsonVariantGetType(value.Get()) == JT_NULL) return;
    const char* text = JsonVariantAsStr(value.Get(), 1);
    StoreRoute(route->cluster.c_str(), text ? text : "", now);
}

bool IsINetClient(const CTAClient* client) {
    // The walk goes from the object's own class up through its bases, so a class derived from the
    // named one counts as well. base is a function that yields the next record, and a null
    // function or a null result ends the walk. A null client gives false.
    for (const RTCLASS* cls = client ? client->GetRuntimeClass() : nullptr; cls; cls = cls->base ? cls->base() : nullptr) {
        if (std::strcmp(cls->name, "CTAClientMC") == 0) return true;
    }
    return false;
}
