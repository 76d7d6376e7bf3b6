/*
 * Frames requests and answers of the TC protocol, keeps what a server says about itself, and turns
 * connection events into client states and model notifications. Traffic and keys go through the
 * peer that Carrier() returns: for CTcPeerEx that is the engine peer while one is set, otherwise
 * the object itself. NewTalking prepares a request on the carrier, and FreeTalking gives it back
 * to the carrier's model. ProcessServerInfoAnswer fills the peer's fields from the server's record
 * and stores part of them per host; LoadServerInfo restores that part from storage.
 */
#include "tcapi/TcPeer.h"

#include <cstdio>
#include <cstring>
#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "clib/CodePage.h"
#include "clib/Files.h"
#include "clib/GbkText.h"
#include "clib/clibReportVerify.h"
#include "crypto/MD5.h"
#include "formats/UnzipFile.h"
#include "platform/sys/Settings.h"
#include "skep/SkepCliModel.h"
#include "taapi/TAPrintLog.h"
#include "tcapi/Polymer.h"
#include "tcapi/TcCliModel.h"
#include "tcapi/TcOutsideAddress.h"
#include "tcapi/TcClient.h"
#include "tcapi/TcJob.h"

namespace {

// Extension items of the server-information answer.
enum : BYTE {
    ITEM_ALT_HOST = 3,
    ITEM_LIST_A = 4,
    ITEM_LIST_B = 5,
    ITEM_SERVER_KEY = 6,
    ITEM_LIST_C = 7,
    ITEM_NOTICE_1 = 8,
    ITEM_NOTICE_2 = 9,
    ITEM_NOTICE_3 = 10,
    ITEM_BLOB = 14,
    ITEM_SERVER_TEXT = 22,
    ITEM_DESCRIPTION = 24,
    ITEM_PATCH = 28,
    ITEM_SIGNATURE = 29,
    ITEM_SERVER_TIME = 30,
    ITEM_CODE_PAGE = 33,
    ITEM_CODE_PAGE_2 = 34,
    ITEM_KEY_TYPE = 42,
    ITEM_CAPABILITY = 43,
    ITEM_CLIENT_ADDRESS = 48,
};
constexpr BYTE kServerValueItems[5] = {31, 32, 45, 46, 47};

// Host storage items.
enum : BYTE {
    // SetList and LoadServerInfo compute the key as HOST_LIST + i, so 1 and 2 are taken although
    // they have no name.
    HOST_LIST = 0,  // 0, 1, 2
    HOST_NOTICE_NUMBER = 4,
    HOST_NOTICE_ID = 5,
    HOST_NOTICE_TEXT = 6,  // 6, 7, 8
    HOST_SERVER_KEY = 9,
    HOST_BLOB = 10,
    HOST_CODE_PAGE = 224,
    HOST_CODE_PAGE_2 = 225,
};

// Entry size of each server list and where the text that is converted lies in an entry.
struct ListShape {
    BYTE item;
    DWORD entry;
    DWORD textOffset;
    DWORD textLength;
};
// Row i belongs to m_lists[i] and to storage item HOST_LIST + i, so the order is part of the
// stored data. A textLength of 0 leaves the list's bytes unconverted; a new row must keep its
// textLength within SetList's 64-byte buffer.
constexpr ListShape kLists[3] = {{ITEM_LIST_A, 48, 0, 0}, {ITEM_LIST_B, 43, 2, 41}, {ITEM_LIST_C, 48, 1, 17}};

constexpr const char* kKeyLabels[] = {"(RSA-%d)", "(RSA2-%d)", "(ECC1-%d)", "(SM2-%d)", "(ECC2-%d)"};

WORD Word(const BYTE* p) { return static_cast<WORD>(p[0] | (p[1] << 8)); }

DWORD Dword(const BYTE* p) {
    DWORD v;
    std::memcpy(&v, p, 4);
    return v;
}

std::string ItemText(const CPolymer& ext, BYTE key, size_t most) {
    const BYTE* data = ext.GetItemData(key);
    if (!data) return std::string();
    const size_t n = strnlen(reinterpret_cast<const char*>(data), std::min<size_t>(ext.GetItemLength(key), most));
    return std::string(reinterpret_cast<const char*>(data), n);
}

void Convert(char* text, int size, int from, int to) {
    clibConvertChineseCodePage(text, size, static_cast<UINT>(from), static_cast<UINT>(to), FALSE);
}

void Convert(std::string& text, int from, int to) {
    // Twice the length leaves room for growth: a two-byte GBK character takes three bytes in
    // UTF-8, so four bytes of input may become six and have nine here, the zero included.
    std::vector<char> buffer(text.size() * 2 + 1, 0);
    std::memcpy(buffer.data(), text.data(), text.size());
    Convert(buffer.data(), static_cast<int>(buffer.size()), from, to);
    text = buffer.data();
}

// Unpacks a kept server patch into the work path's patch folder; entries that would leave it are
// refused by the zip reader.
void InstallPatch(CTcCliModel* model, const char* zip) {
    const std::string folder = std::string(model->GetWorkPath()) + CTcCliModel::kPatchFolder;
    clibCreateDirectoryTree(folder.c_str());
    const bool ok = UnzipFileToDir(zip, folder.c_str());
    TAPrintLog(ok ? 4 : 2, "TC patch %s into %s: %s", zip, folder.c_str(), ok ? "unpacked" : "refused");
}

}  // namespace

// ResetSecurity reaches this class's own Carrier() here, because the derived part does not exist
// yet while the base is built. A CTcPeerEx therefore prepares its own keys, not those of an engine
// peer.
CTcPeer::CTcPeer(CTcCliModel* model, int linkValue) : CTAPeer(model), m_nLinkValue(linkValue) {
    m_nFamily = TAFAMILY_14;
    m_nHeadVersion = kProtocol;
    ResetSecurity();
}

CTcPeer::~CTcPeer() = default;

CTcCliModel* CTcPeer::GetCliModel() const { return dynamic_cast<CTcCliModel*>(GetModel()); }

// Puts back the state that holds before a server has answered: mode 2, no keys, and flags clear
// but for m_options[3]. LoadServerInfo calls it in the middle of its work, so a field added here
// must not be one that is restored earlier there.
void CTcPeer::ResetSecurity() {
    m_bSecurityMode = 2;
    std::memset(m_securityFlags, 0, sizeof(m_securityFlags));
    std::memset(m_flags28, 0, sizeof(m_flags28));
    std::memset(m_options, 0, sizeof(m_options));
    std::memset(m_moreOptions, 0, sizeof(m_moreOptions));
    m_options[3] = 1;  // Is4XStyle before any answer
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    CTAPeer* keys = Carrier();
    keys->SetCrypto(0, 2, 0, 0, FALSE, FALSE, 0, nullptr);
    keys->SetSessionKey(nullptr, 0);
    keys->SetPeerPublicKey(nullptr, 0);
}

// ---- framing ---------------------------------------------------------------------------------------

BOOL CTcPeer::PackRequest(SKEPTRANS* trans, SKEPMSG* request) {
    TAPacketHead head;
    if (!request || !ReadRequestHead(request->Data(), request->Capacity(), &head) || head.unpackedLength <= 0)
        return FALSE;
    return CTAPeer::PackRequest(trans, request);
}

BOOL CTcPeer::UnpackAnswer(SKEPTRANS* trans, SKEPMSG* answer) {
    TAPacketHead head;
    if (!answer || !ReadAnswerHead(answer->Data(), answer->nDataLen, &head)) return FALSE;
    if (answer->nDataLen < TCANS_HEAD + head.packedLength) return FALSE;
    CTAPeer* carrier = Carrier();
    // With no other carrier the base class is called by name, so that control does not re-enter
    // this method; otherwise the carrier unpacks, since the keys were set on it.
    return carrier == this ? CTAPeer::UnpackAnswer(trans, answer) : carrier->UnpackAnswer(trans, answer);
}

// Returns a transaction whose head is written and whose data lengths are 0, ready for the caller
// to add the body. After NULL there is nothing left to free.
SKEPTRANS* CTcPeer::NewTalking(int tag, WORD request, int sizeClass, BYTE extLength, BYTE cipher) {
    CTAPeer* carrier = Carrier();
    SKEPTRANS* trans = carrier->CreateRequest(tag);
    if (!CLIB_VERIFY_TEXT(trans != nullptr, "pTalking != NULL")) return nullptr;
    bool ok = CLIB_VERIFY_TEXT(trans->pReq != nullptr, "pTalking->m_pReqMsg != NULL") &&
              CLIB_VERIFY_TEXT(trans->pAns != nullptr, "pTalking->m_pAnsMsg != NULL");
    const int bytes = sizeClass > 0 ? sizeClass : 8192;
    // A sizeClass of 0 or less asks for 8192 bytes. The larger of the two sizes is taken, so the
    // head, its extension and one more byte fit however small the caller's size is.
    if (ok) ok = carrier->GetModel()->GrowMsgBuffer(trans->pReq, std::max(bytes, TCREQ_HEAD + extLength + 1), 0);
    if (!ok) {
        FreeTalking(trans);
        return nullptr;
    }
    ClearRequestStart(trans->pReq, carrier->GetRequestHeadLength() + extLength);
    if (trans->pAns->Data()) std::memset(trans->pAns->Data(), 0, static_cast<size_t>(trans->pAns->Capacity()));
    trans->pReq->wCmd = request;
    trans->pReq->dwFragment = SKEP_FINAL_FRAGMENT;
    trans->pReq->nDataLen = 0;
    trans->pAns->nDataLen = 0;
    trans->wReqNo = request;
    // Session encryption is written into the head only while m_bSslFlag0 is set; otherwise the
    // kind falls back to 0. Other kinds pass unchanged.
    const BYTE kind = cipher == SKEP_CRYPT_SESSION && !m_bSslFlag0 ? 0 : cipher;
    if (!carrier->WriteRequestHead(trans->pReq->Data(), trans->pReq->Capacity(), kind, trans->dwTransId, extLength,
                                   request)) {
        FreeTalking(trans);
        return nullptr;
    }
    return trans;
}

void CTcPeer::FreeTalking(SKEPTRANS* trans) {
    if (trans) Carrier()->GetModel()->FreeTransaction(trans);
}

// ---- connection events and pushes ------------------------------------------------------------------

CTcClient* CTcPeer::OwningClient() {
    CSkepClient* owner = GetClient();
    auto* client = dynamic_cast<CTcClient*>(owner);
    // GetClient hands over a reference, so a client of another class has to be released here. A
    // non-null result is the caller's to release.
    if (owner && !client) owner->Release();
    return client;
}

void CTcPeer::OnTransaction(CThdCtx*, CSkepPeer*, SKEPTRANS* trans) {
    if (!trans) return;
    if (trans->nKind == SKEP_KIND_SESSION)
        OnClosed(trans);
    else if (trans->nKind == SKEP_KIND_UNSOLICITED)
        OnPush(trans);
}

// Detaches this peer and changes the client's state only while the client still uses this peer, so
// the late close of a replaced peer leaves the new connection alone. The references to the client
// and its current peer are released on both paths.
void CTcPeer::OnClosed(SKEPTRANS* trans) {
    CTcClient* client = OwningClient();
    if (!client) return;
    CSkepPeer* current = client->GetPeer();
    if (current == this) {
        const int old = client->GetState();
        client->AttachPeer(nullptr);
        const bool connectFailed = (trans->nErrType == 2 || trans->nErrType == 3) && trans->nErrCode == 6;
        if (old != TCSTATE_LOGGED_OUT) {
            // A loss during login, relogin or logout leads to RECONNECTING. From the other states,
            // except LOGGED_OUT, which stays, the result is CLOSED_BY_SERVER for error type 2 or 3
            // with code 6, and CLOSED for the rest.
            if (old == TCSTATE_LOGGING_IN || old == TCSTATE_RELOGGING || old == TCSTATE_LOGGING_OUT)
                client->SetState(TCSTATE_RECONNECTING);
            else
                client->SetState(connectFailed ? TCSTATE_CLOSED_BY_SERVER : TCSTATE_CLOSED);
        }
        CTcCliModel* model = GetCliModel();
        if (model) {
            model->OnConnectionEvent(client, old, connectFailed, trans->nErrType, trans->nErrCode);
            if (!connectFailed) model->PreRequestCheck(client, 0, std::time(nullptr));
        }
    }
    if (current) current->Release();
    client->Release();
}

void CTcPeer::OnPush(SKEPTRANS* trans) {
    SKEPMSG* msg = trans->pAns;
    if (!msg || !UnpackAnswer(trans, msg) || msg->nDataLen < TCANS_HEAD) return;
    CTcClient* client = OwningClient();
    CTcCliModel* model = GetCliModel();
    if (!client || !model) {
        if (client) client->Release();
        return;
    }
    const BYTE* body = msg->Data() + TCANS_HEAD;
    const DWORD length = static_cast<DWORD>(msg->nDataLen - TCANS_HEAD);
    switch (Word(msg->Data() + 10)) {
    case TCPUSH_HEAD: {
        TCPUSHHEAD head;
        if (head.Read(body, length))
            model->NotifyEvent(client, TCEVENT_PUSH_HEAD, length, reinterpret_cast<uintptr_t>(&head), 0);
        else
            TAPrintLog(3, "CTcPeer::OnPush 4305 of %u bytes: shorter than its head", static_cast<unsigned>(length));
        break;
    }
    case TCPUSH_ANSWER:
        if (length >= 3) {
            CTcJob* job = new CTcJob(client, body, body + 3, length - 3);
            model->NotifyJob(job, TCNOTIFY_PEER_EVENT);
            job->Release();
        }
        break;
    case TCPUSH_MESSAGE: {
        if (length < 16 || Dword(body) != 0) break;
        const DWORD extLength = Dword(body + 12);
        std::string text;
        // Summed in 64 bits so that a huge length cannot wrap past the test: 0xFFFFFFF0 + 16 would
        // be 0 in 32 bits. When the container does not fit or does not open, the event still goes
        // out with an empty text.
        if (uint64_t{extLength} + 16 <= length) {
            std::vector<BYTE> copy(body + 16, body + 16 + extLength);
            CPolymer ext;
            if (ext.Create(copy.data(), extLength, extLength)) text = ItemText(ext, 0, 0xFFFFFFFF);
        }
        model->NotifyEvent(client, TCEVENT_MESSAGE, 0, 1, reinterpret_cast<uintptr_t>(text.c_str()));
        break;
    }
    default:
        break;
    }
    client->Release();
}

// ---- server information ------------------------------------------------------------------------

void CTcPeer::RequestNumbers(DWORD capability, WORD* simpCall, WORD* login, WORD* paged) {
    *simpCall = TCREQ_SIMPCALL;
    *login = capability & 1 ? TCREQ_LOGIN_EX : TCREQ_LOGIN;
    *paged = (capability & 3) == 3 ? TCREQ_PAGED_EX : TCREQ_FUNCCALL;
}

std::string CTcPeer::KeyLabel(int keyType, int sizeIndex) {
    if (keyType < 0 || keyType >= static_cast<int>(std::size(kKeyLabels))) return std::string();
    char label[32];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    std::snprintf(label, sizeof(label), kKeyLabels[keyType], sizeIndex);
#pragma GCC diagnostic pop
    return label;
}

// Cuts the data to whole entries: 100 bytes of 48-byte entries give count 2 and 96 kept bytes.
// Digest and stored copy are made before the text is converted, so they describe the server's own
// bytes, and LoadServerInfo gets the same digest when it passes the stored bytes through here.
void CTcPeer::SetList(int i, const BYTE* data, DWORD length, CTcCacheStorage* host, int codePage) {
    const ListShape& shape = kLists[i];
    ServerList& list = m_lists[i];
    list.count = static_cast<int>(length / shape.entry);
    const DWORD kept = static_cast<DWORD>(list.count) * shape.entry;
    list.bytes.assign(data, data + kept);
    MD5Digest(list.bytes.data(), kept, list.md5);
    if (host) host->SetItem(static_cast<BYTE>(HOST_LIST + i), list.bytes.data(), kept);
    CTcCliModel* model = GetCliModel();
    if (!shape.textLength || !model) return;
    for (int e = 0; e < list.count; ++e) {
        char text[64] = {};
        BYTE* at = list.bytes.data() + static_cast<size_t>(e) * shape.entry + shape.textOffset;
        // The work buffer is zeroed and longer than the field, so a text that fills its field is
        // still terminated. Writing back exactly textLength bytes leaves the rest of the entry as
        // it was.
        std::memcpy(text, at, shape.textLength);
        Convert(text, static_cast<int>(shape.textLength), codePage, model->GetCodePage());
        std::memcpy(at, text, shape.textLength);
    }
}

namespace {

// The outside address of this process: asked by the first answer that wants it, kept for good.
struct OutsideAddressCache {
    std::mutex lock;
    bool asked = false;
    IPADDR16 address{};
    uint16_t port = 0;
    std::string configFolder;  // empty: the program's folder
};
OutsideAddressCache& Outside() {
    static OutsideAddressCache cache;
    return cache;
}

}  // namespace

IPADDR16 CTcPeer::OutsideAddress(CTcClient* client, uint16_t* port) {
    OutsideAddressCache& cache = Outside();
    std::lock_guard<std::mutex> lock(cache.lock);
    if (!cache.asked) {
        // Set before the query, so a failure counts too: the zero address stays and later answers
        // do not ask again. The lock is held through the query, which makes other callers wait for
        // the first one's result.
        cache.asked = true;
        TcQueryOutsideAddress(GetCliModel(), client, m_szAltHost, m_wAltPort, &cache.address, &cache.port,
                              cache.configFolder.empty() ? nullptr : cache.configFolder.c_str());
    }
    *port = cache.port;
    return cache.address;
}

void CTcPeer::ForgetOutsideAddressForTesting(const char* configFolder) {
    OutsideAddressCache& cache = Outside();
    std::lock_guard<std::mutex> lock(cache.lock);
    cache.asked = false;
    cache.address = IPADDR16{};
    cache.port = 0;
    cache.configFolder = configFolder ? configFolder : "";
}

// The order of the steps matters: the code pages of step 2 convert the later texts, the
// alternative host of step 4 is asked in step 5, and the key stored in step 9 is checked in step
// 14. Returns FALSE for a record shorter than its fixed part or a failed signature check. The job
// may be NULL; the failure then shows in the return value alone.
BOOL CTcPeer::ProcessServerInfoAnswer(CSkepJob* job, const BYTE* record, DWORD length) {
    using L = TcServerInfoLayout;
    CTcCliModel* model = GetCliModel();
    if (!model || !record || length < static_cast<DWORD>(L::kExt)) {
        if (job) job->CompleteFailed(10010, "%s", GbkText("应答返回的数据缓冲区长度非法。"));
        return FALSE;
    }
    // Client and storage may each be NULL, so their uses are guarded. Both are held until step 15;
    // a return added in between would have to release the client and close the storage.
    CTcClient* client = OwningClient();
    CTcCacheStorage* host = model->OpenHostStorage(GetHostText(), GetHostPort());

    // 1. The extension container; one that does not add up reads as empty.
    const DWORD extSize = Dword(record + L::kExtSize);
    std::vector<BYTE> extBytes;
    CPolymer ext;
    bool opened = false;
    if (uint64_t{extSize} + L::kExt <= length) {
        extBytes.assign(record + L::kExt, record + L::kExt + extSize);
        opened = ext.Create(extBytes.data(), extSize, extSize) != FALSE;
    }
    if (!CLIB_VERIFY_TEXT(opened, "Polymer.Create(ansp->m_szExtData, ansp->m_dwExtSize, ansp->m_dwExtSize)")) {
        extBytes.assign(CPolymer::kEmptyImage, 0);
        ext.Create(extBytes.data(), CPolymer::kEmptyImage, 0);
    }
    auto itemInt = [&](BYTE key, int32_t def) {
        if (ext.GetItemLength(key) != 4) return def;
        return static_cast<int32_t>(Dword(ext.GetItemData(key)));
    };

    // 2. Code pages.
    const int cp1 = itemInt(ITEM_CODE_PAGE, model->GetCodePage());
    const int cp2 = itemInt(ITEM_CODE_PAGE_2, model->GetCodePage());
    if (client) client->SetCodePages(cp1, cp2);
    if (host && (host->GetInt(HOST_CODE_PAGE, model->GetCodePage()) != cp1 ||
                 host->GetInt(HOST_CODE_PAGE_2, model->GetCodePage()) != cp2)) {
        host->SetInt(HOST_CODE_PAGE, cp1);
        host->SetInt(HOST_CODE_PAGE_2, cp2);
    }

    // 3. Time, server values, name and description.
    m_llTimeOffset = 0;
    if (ext.GetItemLength(ITEM_SERVER_TIME) == 8) {
        int64_t serverTime;
        std::memcpy(&serverTime, ext.GetItemData(ITEM_SERVER_TIME), 8);
        // Server time minus local time: a server at 1000 and a local clock at 990 give +10. The
        // offset stays 0 when the item is not 8 bytes long.
        m_llTimeOffset = serverTime - static_cast<int64_t>(std::time(nullptr));
    }
    for (int i = 0; i < 5; ++i) m_serverValues[i] = static_cast<DWORD>(itemInt(kServerValueItems[i], 0));
    char name[12] = {};
    std::memcpy(name, record + L::kName, L::kAddressMode - L::kName);
    std::memcpy(m_szServerName, name, sizeof(m_szServerName) - 1);  // at most 10 characters
    m_szServerName[sizeof(m_szServerName) - 1] = 0;
    std::string description = ext.Has(ITEM_DESCRIPTION) ? ItemText(ext, ITEM_DESCRIPTION, 127) : std::string(name);
    Convert(m_szServerName, sizeof(m_szServerName), cp1, model->GetCodePage());
    Convert(description, cp1, model->GetCodePage());

    // 4. Address mode and the alternative host, "host:port" or "host,port".
    m_bAddressMode = record[L::kAddressMode];
    m_szAltHost[0] = 0;
    m_wAltPort = 0;
    const std::string alt = ItemText(ext, ITEM_ALT_HOST, 1023);
    if (!alt.empty()) {
        // A colon wins over a comma, and a second separator voids the whole item: "host:80" is
        // split into its two parts, while "a:b:80" leaves the host empty and the port 0.
        const char separator = alt.find(':') != std::string::npos ? ':' : ',';
        const size_t at = alt.find(separator);
        if (at != std::string::npos && alt.find(separator, at + 1) == std::string::npos) {
            std::snprintf(m_szAltHost, sizeof(m_szAltHost), "%s", alt.substr(0, at).c_str());
            m_wAltPort = static_cast<uint16_t>(std::atoi(alt.c_str() + at + 1));
        }
    }

    // 5. The client's address as the server sees it; item 48 overrides it.
    IPADDR16 address{};  // an IPv4 address is 12 zero bytes and its 4
    std::memcpy(address.bytes + 12, record + L::kClientIp, 4);
    // The item needs 18 bytes: 16 of address and 2 of port. kMissing is ruled out first so that
    // the mark of an absent item is not taken for a length.
    if (ext.GetItemLength(ITEM_CLIENT_ADDRESS) != CPolymer::kMissing && ext.GetItemLength(ITEM_CLIENT_ADDRESS) >= 18) {
        const BYTE* item = ext.GetItemData(ITEM_CLIENT_ADDRESS);
        std::memcpy(address.bytes, item, 16);
        SetRelayAddress(address, Word(item + 16));
    } else {
        SetRelayAddress(address, 0);
    }
    // Address mode 2: the outside address a quote host reports, asked once per process.
    if (m_bAddressMode == 2) {
        uint16_t outsidePort = 0;
        const IPADDR16 outside = OutsideAddress(client, &outsidePort);
        if (clibIsPublicIPAddr(outside)) SetAddress2(outside, outsidePort);
    }

    // 6. Server lists, each replaced only when its item is there.
    for (int i = 0; i < 3; ++i) {
        if (!ext.Has(kLists[i].item)) continue;
        SetList(i, ext.GetItemData(kLists[i].item), ext.GetItemLength(kLists[i].item), host, cp1);
    }
    m_wEntryPoint = Word(record + L::kEntryPoint);

    // 7. The server's text and the entry dictionaries of these code pages.
    const BYTE options28 = record[L::kOptions];
    if (client) {
        std::string text = ItemText(ext, ITEM_SERVER_TEXT, 4095);
        Convert(text, cp1, model->GetCodePage());
        model->NotifyEvent(client, TCEVENT_SERVER_TEXT, (options28 >> 3) & 1, reinterpret_cast<uintptr_t>(job),
                           reinterpret_cast<uintptr_t>(text.c_str()));
        client->ReloadEntryDicts();
    }

    // 8. Key label.
    int keyType = 0;
    // No item means type 0. An item without bytes gives -1, which yields no label and is turned
    // back into 0 for SetCrypto.
    if (ext.Has(ITEM_KEY_TYPE)) keyType = ext.GetItemLength(ITEM_KEY_TYPE) >= 1 ? *ext.GetItemData(ITEM_KEY_TYPE) : -1;
    const std::string label = KeyLabel(keyType, record[L::kKeySize]);
    if (description.size() + label.size() <= 127) description += label;
    std::snprintf(m_szDescription, sizeof(m_szDescription), "%s", description.c_str());

    // 9. Crypto setup and the server's public key.
    {
        // Crypto setup, session key and public key change under one lock, so another thread that
        // takes m_lock does not meet the new setup with the old session key.
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        CTAPeer* keys = Carrier();
        keys->SetCrypto(keyType < 0 ? 0 : keyType, record[L::kKeySize], record[L::kCrypto1], record[L::kCrypto2],
                        options28 & 1, (options28 >> 1) & 1, record[L::kHashAlgo], nullptr);
        keys->SetSessionKey(nullptr, 0);
        const DWORD keyLength = ext.GetItemLength(ITEM_SERVER_KEY);
        if (keyLength != CPolymer::kMissing) {
            keys->SetPeerPublicKey(nullptr, 0);
            const DWORD kept = std::min<DWORD>(keyLength, SKEP_PUBLIC_KEY_ROOM);
            keys->SetPeerPublicKey(ext.GetItemData(ITEM_SERVER_KEY), static_cast<int>(kept));
            if (host) host->SetItem(HOST_SERVER_KEY, ext.GetItemData(ITEM_SERVER_KEY), kept);
        }
    }

    // 10. Security mode and flags.
    m_bSecurityMode = record[L::kSecurityMode];
    for (int i = 0; i < 5; ++i) m_securityFlags[i] = record[L::kSecurityMode + 1 + i];
    const BYTE b24 = record[24];
    // The order is bits 1, 2, 0: of these three flags, a byte of 4 sets m_securityFlags[6] alone.
    m_securityFlags[5] = (b24 >> 1) & 1;
    m_securityFlags[6] = (b24 >> 2) & 1;
    m_securityFlags[7] = b24 & 1;
    // Bits 0 and 1 of this byte went to SetCrypto, bit 3 to the server text event, and bit 5 is
    // tested below. The other four land here in rising order: 0xC0 sets m_flags28[2] and
    // m_flags28[3].
    m_flags28[0] = (options28 >> 2) & 1;
    m_flags28[1] = (options28 >> 4) & 1;
    m_flags28[2] = (options28 >> 6) & 1;
    m_flags28[3] = (options28 >> 7) & 1;
    const WORD word = Word(record + L::kServerOptions);
    // Shifted by one because bit 0 is not read: 0x0012 has bits 1 and 4 and sets m_options[0] and
    // m_options[3]. The latter replaces the preset made by ResetSecurity.
    for (int bit = 1; bit <= 7; ++bit) m_options[bit - 1] = (word >> bit) & 1;
    m_moreOptions[0] = (word >> 8) & 1;
    m_moreOptions[1] = (word >> 10) & 1;
    m_moreOptions[2] = (word >> 11) & 1;
    if (ext.Has(ITEM_LIST_C)) CLIB_VERIFY_TEXT(!((options28 >> 5) & 1), "!ansp->m_bScInfo2Supported");

    // 11. Server blob.
    if (ext.Has(ITEM_BLOB)) {
        const BYTE* blob = ext.GetItemData(ITEM_BLOB);
        m_blob.assign(blob, blob + ext.GetItemLength(ITEM_BLOB));
        MD5Digest(m_blob.data(), m_blob.size(), m_blobMd5);
        if (host) host->SetItem(HOST_BLOB, m_blob.data(), static_cast<DWORD>(m_blob.size()));
    }

    // 12. System notice.
    m_nNoticeNumber = static_cast<int>(Dword(record + L::kNoticeNumber));
    m_nNoticeId = static_cast<int>(Dword(record + L::kNoticeId));
    if (ext.Has(ITEM_NOTICE_1)) {
        const BYTE items[3] = {ITEM_NOTICE_1, ITEM_NOTICE_2, ITEM_NOTICE_3};
        for (int i = 0; i < 3; ++i) m_noticeTexts[i] = ItemText(ext, items[i], 0xFFFFFFFF);
        if (host) {
            host->SetInt(HOST_NOTICE_NUMBER, m_nNoticeNumber);
            host->SetInt(HOST_NOTICE_ID, m_nNoticeId);
            // Stored before the conversion below, in the server's code page, because
            // LoadServerInfo converts the texts itself after reading them. The closing zero is
            // stored too, so an empty text still has one byte.
            for (int i = 0; i < 3; ++i)
                host->SetItem(static_cast<BYTE>(HOST_NOTICE_TEXT + i), m_noticeTexts[i].c_str(),
                              static_cast<DWORD>(m_noticeTexts[i].size() + 1));
        }
        for (std::string& t : m_noticeTexts) Convert(t, cp1, model->GetCodePage());
    }
    if (client) {
        TCSYSNOTICE notice;
        notice.job = job;
        notice.hasNotice = m_nNoticeNumber != 0;
        notice.number = m_nNoticeNumber;
        notice.id = m_nNoticeId;
        for (int i = 0; i < 3; ++i) notice.texts[i] = m_noticeTexts[i].c_str();
        model->NotifyEvent(client, TCEVENT_SYSTEM_NOTICE, m_nNoticeNumber, reinterpret_cast<uintptr_t>(&notice), 0);
    }

    // 13. A server patch is kept in the cache folder only; it is never unpacked over the program.
    const DWORD patchLength = ext.GetItemLength(ITEM_PATCH);
    if (client && patchLength != CPolymer::kMissing && patchLength > 0 && model->IsCacheEnabled()) {
        char path[512];
        std::snprintf(path, sizeof(path), "%sPATCH-%s(%d).ZIP", model->GetCacheFolder(), GetHostText(), GetHostPort());
        // The zip is written whenever caching is on and a client is there; unpacking it into the
        // patch folder also needs the setting, which counts as off when absent.
        if (WriteWholeFile(path, ext.GetItemData(ITEM_PATCH), patchLength) &&
            sys::Settings::shared().flag(CTcCliModel::kPatchInstallSetting).value_or(false))
            InstallPatch(model, path);
    }

    // 14. The signature of the server key, when checking is asked for.
    BOOL result = TRUE;
    // A negative m_nCertCheck leaves the decision to the model's setting; 0 switches the check off
    // for this peer and a positive value switches it on.
    const int check = m_nCertCheck < 0 ? model->m_settings.bPeerOption : m_nCertCheck;
    if (check) {
        const DWORD sigLength = ext.GetItemLength(ITEM_SIGNATURE);
        if (sigLength == CPolymer::kMissing) {
            if (job)
                job->CompleteFailed(10015, "%s",
                                    GbkText("服务器端未返回对应证书签名，服务器版本太低或者没有开启证书支持。"));
            result = FALSE;
        } else {
            // The key checked is the stored one, which step 9 has just written if the answer
            // carried a key; without storage or a stored key the check fails. Failures set result
            // instead of returning, because step 15 must still run.
            const BYTE* key = host ? host->GetData(HOST_SERVER_KEY) : nullptr;
            const DWORD keyLength = host ? host->GetLength(HOST_SERVER_KEY) : 0;
            if (!key || !model->VerifyWithCertificate(client ? client->GetQsid() : 0, m_szServerName, key,
                                                      static_cast<int>(keyLength), ext.GetItemData(ITEM_SIGNATURE),
                                                      static_cast<int>(sigLength))) {
                if (job) job->CompleteFailed(10016, "%s", GbkText("服务器返回的密钥经过篡改或本地证书被篡改。"));
                result = FALSE;
            }
        }
    }

    // 15. Request numbers by the capability word.
    if (host) model->CloseCacheStorage(host);
    const DWORD capLength = ext.GetItemLength(ITEM_CAPABILITY);
    DWORD capability = 0;
    if (capLength != CPolymer::kMissing && capLength <= 4) std::memcpy(&capability, ext.GetItemData(ITEM_CAPABILITY), capLength);
    // Bit 0 chooses the login number, and the paged number needs bits 0 and 1 together: capability
    // 1 gives LOGIN_EX with FUNCCALL, 2 gives LOGIN with FUNCCALL, and 3 gives LOGIN_EX with
    // PAGED_EX.
    RequestNumbers(capability, &m_wSimpCall, &m_wLogin, &m_wPaged);
    if (client) client->Release();
    return result;
}

// Fields that have no stored value get a neutral one, such as time offset 0 and address mode 1,
// while the name, the description and the request numbers are left as they are. Returns FALSE,
// with nothing changed, when the model or the host's storage is missing.
BOOL CTcPeer::LoadServerInfo(int* codePage1, int* codePage2) {
    CTcCliModel* model = GetCliModel();
    if (!model) return FALSE;
    CTcCacheStorage* host = model->OpenHostStorage(GetHostText(), GetHostPort());
    if (!host) return FALSE;
    const int cp1 = host->GetInt(HOST_CODE_PAGE, model->GetCodePage());
    const int cp2 = host->GetInt(HOST_CODE_PAGE_2, model->GetCodePage());
    if (codePage1) *codePage1 = cp1;
    if (codePage2) *codePage2 = cp2;
    m_llTimeOffset = 0;
    std::memset(m_serverValues, 0, sizeof(m_serverValues));
    m_bAddressMode = 1;
    m_szAltHost[0] = 0;
    m_wAltPort = 0;
    for (int i = 0; i < 3; ++i) {
        const BYTE* data = host->GetData(static_cast<BYTE>(HOST_LIST + i));
        // No storage is passed because the bytes come from it and need no writing back. Absent
        // data has length 0, which empties the list.
        SetList(i, data, data ? host->GetLength(static_cast<BYTE>(HOST_LIST + i)) : 0, nullptr, cp1);
    }
    if (host->Has(HOST_NOTICE_NUMBER)) {
        m_nNoticeNumber = host->GetInt(HOST_NOTICE_NUMBER, 0);
        m_nNoticeId = host->GetInt(HOST_NOTICE_ID, 0);
        for (int i = 0; i < 3; ++i) {
            const BYTE key = static_cast<BYTE>(HOST_NOTICE_TEXT + i);
            const BYTE* data = host->GetData(key);
            m_noticeTexts[i] = data ? std::string(reinterpret_cast<const char*>(data),
                                                  strnlen(reinterpret_cast<const char*>(data), host->GetLength(key)))
                                    : std::string();
            Convert(m_noticeTexts[i], cp1, model->GetCodePage());
        }
    } else {
        for (std::string& t : m_noticeTexts) t.clear();
    }
    // Must come before the stored key is set, because it clears the peer's public key.
    ResetSecurity();
    if (const BYTE* key = host->GetData(HOST_SERVER_KEY)) {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        Carrier()->SetPeerPublicKey(key, static_cast<int>(std::min<DWORD>(host->GetLength(HOST_SERVER_KEY), SKEP_PUBLIC_KEY_ROOM)));
    }
    const BYTE* blob = host->GetData(HOST_BLOB);
    m_blob.assign(blob, blob ? blob + host->GetLength(HOST_BLOB) : blob);
    MD5Digest(m_blob.data(), m_blob.size(), m_blobMd5);
    model->CloseCacheStorage(host);
    return TRUE;
}

// ---- channel ---------------------------------------------------------------------------------------

BOOL CTcPeer::SetConnectMode(int mode, BOOL* sslError, char* errorText, int size) {
    if (sslError) *sslError = FALSE;
    if (mode != 3) return TRUE;
    // SSL sessions come from the SKEP model, which makes none here.
    void* session = GetModel()->CreateSSLSession(GetNameText(), GetHostText(), GetHostPort(), mode, nullptr, nullptr,
                                                 nullptr, sslError, errorText, size);
    if (!session) return FALSE;
    // The session serves as a probe: it is released at once, and whether it could be made decides
    // the result. Modes other than 3 need none and succeed.
    GetModel()->ReleaseSSLSession(session);
    return TRUE;
}

void CTcPeer::SetSslOptions(BYTE flag0, BYTE flag1, BYTE value) {
    m_bSslFlag0 = flag0;
    m_bSslFlag1 = flag1;
    m_bSslValue = value;
}

void CTcPeer::SetSslHostName(const char* name) {
    // The field is fixed-size and the text may be longer: the precision makes the cut deliberate.
    std::snprintf(m_szSslHost, sizeof(m_szSslHost), "%.*s", static_cast<int>(sizeof(m_szSslHost) - 1), name ? name : "");
}

void CTcPeer::SetTunnel(const char* text, BYTE first, BYTE second) {
    std::snprintf(m_szTunnel, sizeof(m_szTunnel), "%s", text ? text : "");
    m_bSiteFlag1 = first;
    m_bSiteFlag2 = second;
}

// ---- CTcPeerEx -----------------------------------------------------------------------------------------

CTcPeerEx::CTcPeerEx(CTcCliModel* model) : CTcPeer(model, 0) {}

CTcPeerEx::~CTcPeerEx() { SetEnginePeer(nullptr); }

// Holds one reference to the engine peer. Setting the same peer again returns early, so no
// reference is gained or lost. NULL drops the engine but leaves the framing fields as the last
// engine peer set them.
void CTcPeerEx::SetEnginePeer(CTAPeer* peer) {
    CTAPeer* old = nullptr;
    {
        std::lock_guard<FutexLock> lock(m_engineLock);
        if (peer == m_pEngine) return;
        if (peer) {
            peer->AddRef();
            // Request heads and body lengths are written in the engine peer's framing.
            m_nFamily = peer->m_nFamily;
            m_nFamilyValue = peer->m_nFamilyValue;
            m_nHeadVersion = peer->m_nHeadVersion;
        }
        old = m_pEngine;
        m_pEngine = peer;
    }
    // Released outside the lock: a last release may destroy the old peer, and code run by that
    // must not find m_engineLock taken.
    if (old) old->Release();
}

CTAPeer* CTcPeerEx::GetEnginePeer() {
    std::lock_guard<FutexLock> lock(m_engineLock);
    // The reference is taken under the lock, so SetEnginePeer on another thread cannot drop the
    // peer between the read of the pointer and its use. A non-null result is the caller's to
    // release.
    if (m_pEngine) m_pEngine->AddRef();
    return m_pEngine;
}

// The engine peer stays referenced by its engine client as well; the jobs that replace it run on
// the engine peer's own IO thread, so a carrier handed out here outlives the step using it.
CTAPeer* CTcPeerEx::Carrier() {
    std::lock_guard<FutexLock> lock(m_engineLock);
    return m_pEngine ? m_pEngine : static_cast<CTAPeer*>(this);
}

SKEPTRANS* CTcPeerEx::NewTalking(int tag, WORD request, int sizeClass, BYTE extLength, BYTE cipher) {
    // Without an engine peer there is nothing to carry a request, so none is made; callers have to
    // expect NULL here.
    if (Carrier() == this) return nullptr;
    return CTcPeer::NewTalking(tag, request, sizeClass, extLength, cipher);
}

void CTcPeerEx::FreeTalking(SKEPTRANS* trans) {
    if (trans && Carrier() != this) CTcPeer::FreeTalking(trans);
}

BOOL CTcPeerEx::SendTransaction(SKEPTRANS* trans, CSkepCaller* caller) {
    // Takes its own reference instead of using Carrier(), so the engine peer stays alive through
    // the send even if it is replaced meanwhile. PackRequest below does the same.
    CTAPeer* carrier = GetEnginePeer();
    if (!carrier) return FALSE;
    const BOOL sent = carrier->SendTransaction(trans, caller);
    carrier->Release();
    return sent;
}

BOOL CTcPeerEx::PackRequest(SKEPTRANS* trans, SKEPMSG* request) {
    CTAPeer* carrier = GetEnginePeer();
    if (!carrier) return FALSE;
    const BOOL packed = carrier->PackRequest(trans, request);
    carrier->Release();
    return packed;
}
