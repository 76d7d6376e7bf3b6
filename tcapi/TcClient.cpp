/*
 * Holds what one login of a TC client knows: identity, sealed secrets, code pages, dictionaries,
 * the branch notice and configuration, the connection state and an XML profile of it all.
 * OnLoginAnswer drives most of the flow: it reads the summary fields, writes the profile for a
 * full answer, then loads the branch cache, whose storage is found by the summary branch just
 * read. Cached data passes through OpenChecked, which empties a storage kept under other code
 * pages. The due-action checks and the heartbeat turn state and elapsed time into jobs. The
 * recursive m_lock guards the shared fields, so locked methods can call each other; state and
 * notice events go to the model after it is released.
 */
#include "tcapi/TcClient.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "clib/CodePage.h"
#include "clib/Files.h"
#include "clib/clibReportVerify.h"
#include "clib/clibText.h"
#include "clib/clibTime.h"
#include "crypto/MD5.h"
#include "formats/IXStdImplV2.h"
#include "formats/Json.h"
#include "formats/JsonVariant.h"
#include "platform/sys/SecretString.h"
#include "taapi/TAMachineInfo.h"
#include "taapi/TAWire.h"
#include "tcapi/TcCliModel.h"
#include "tcapi/TcDict.h"
#include "tcapi/TcJob.h"
#include "tcapi/TcPeer.h"

using ta_wire::CopyText;

namespace {

// Cache items of the branch storage.
enum : BYTE {
    // LoadBranchCache takes the presence of this item as the sign that a notice is stored, so it
    // has to be written with every notice.
    BRANCH_NOTICE_NUMBER = 0,
    BRANCH_NOTICE_ID = 1,
    // The texts are stored with their NUL and in the client's code page, before ConvertNoticeTexts
    // has changed them.
    BRANCH_NOTICE_TEXT = 2,  // 2, 3, 4
    BRANCH_CONFIGS = 5,
    BRANCH_FUNC_DICT = 6,  // 6..9: function types 0..3
    // The two code page items are kept in entry and branch storages alike, so their numbers must
    // stay clear of the item numbers of both kinds.
    STORAGE_CODE_PAGE_A = 224,
    STORAGE_CODE_PAGE_B = 225,
};
// Function dictionaries of type 4 and above live in memory only; they would otherwise need item
// numbers past 9.
constexpr int kStoredFuncDicts = 4;

// Fields of a login answer's row that the profile names itself rather than as "F%d".
constexpr WORD kNamedLoginFields[] = {120, 122, 149, 220, 221, 1212, 1215};

// "TCPTunnelInfo" and "SSLSecurityInfo" by the chosen site's gateway text (T), the connect mode
// 3 (M), the GMSSL+ gateway flag (G) and the session cipher (E). A null suffix means the fixed text.
struct ChannelRule {
    bool tunnel;     // T not empty
    int mode3;       // 1: M = 3, 0: otherwise
    // Looked at only in rows with mode3 = 1; in the others -1 merely records that the flag has no
    // say.
    int gateway;     // 1: G set, 0: G clear, -1: either
    const char* tunnelText;  // suffix after T, or the whole text when T is empty
    const char* pattern;     // "%s" gets the word; "%s|%s" gets "GMSSL" and the word
    // The word for a connection with a session cipher; the next member is the word for one
    // without.
    const char* withCipher;
    const char* without;
};
// The first matching row wins. The search never rejects a row with mode3 = 0 on account of the
// connect mode, so within each tunnel group that row must stay last as the fallback.
constexpr ChannelRule kChannelRules[] = {
    {true, 1, 0, "(QORGW,GMSSL+)", "GMSSL+|%s", "QORSSL", "CLEAR"},
    {true, 1, 1, "(QORGW,GMSSL+)", "TRANS|%s", "GMSSL+,QORSSL", "GMSSL+"},
    {true, 0, -1, "(QORGW,QORSSL)", "TRANS|%s", "QORSSL", "CLEAR"},
    {false, 1, 0, "REDIRECT(STDGW,GMSSL)", "%s|%s", "QORSSL", "CLEAR"},
    {false, 1, 1, "DIRECT(GMSSL+)", "%s", "GMSSL+,QORSSL", "GMSSL+"},
    {false, 0, -1, "DIRECT(QORSSL)", "%s", "QORSSL", "CLEAR"},
};

// Gives local time, not UTC. A time of 0 is not left blank but printed as the epoch in the local
// zone.
std::string TimeText(time_t t) {
    struct tm parts {};
    localtime_r(&t, &parts);
    char text[80];  // room for any int in each field, so the compiler sees no truncation
    std::snprintf(text, sizeof(text), "%04d-%02d-%02d %02d:%02d:%02d", parts.tm_year + 1900, parts.tm_mon + 1,
                  parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec);
    return text;
}

// The size is the longest text wanted, without the NUL. The buffer is one byte larger and starts
// zeroed, so a field for which nothing is written comes back as empty text.
std::string ItemText(CIXCommon* ix, WORD field, DWORD size) {
    std::vector<char> buffer(size + 1, 0);
    ix->GetItemValueFromID(field, buffer.data(), size + 1);
    return buffer.data();
}

}  // namespace

// Members are initialised in the order the class declares them, whatever the order here:
// m_nCodePageA must be declared before m_profile and m_tCreate before m_tLastReseal, because the
// later ones read the earlier ones.
CTcClient::CTcClient(CTcCliModel* model, DWORD flags)
    : CSkepClient(model),
      m_pCliModel(model),
      m_tCreate(std::time(nullptr)),
      m_dwFlags(flags),
      m_sandbox(std::make_unique<CSandBox>()),
      m_nCodePageA(model ? model->GetCodePage() : CTcCliModel::kCodePage),
      m_nCodePageB(model ? model->GetCodePage() : CTcCliModel::kCodePage),
      m_profile(std::make_unique<CXMLProfile>("ClientConfig", m_nCodePageA, false, 0)),
      m_tLastReseal(m_tCreate) {
    CLIB_VERIFY_TEXT(m_pCliModel != nullptr, "m_pCliModel != NULL");
    // A scratch digest: the loops only need an empty dictionary in each slot, so that GetEntryDict
    // and GetFuncDict have an object to hand out before any data arrives.
    BYTE md5[16];
    for (auto& d : m_entryDicts) d = BuildDict(nullptr, 0, md5);
    for (auto& d : m_funcDicts) d = BuildDict(nullptr, 0, md5);
}

CTcClient::~CTcClient() {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    // GetPeer hands out a reference, so a peer found here is given back after the check has
    // reported it. The peer is expected to have been detached before the client goes.
    CSkepPeer* peer = GetPeer();
    CLIB_VERIFY_TEXT(peer == nullptr, "GetTcPeer() == NULL");
    if (peer) peer->Release();
    for (auto& d : m_entryDicts)
        if (d) d->Release();
    for (auto& d : m_funcDicts)
        if (d) d->Release();
}

// The caller owns the reference on the returned peer and must release it. A peer of another class
// gives NULL, and its reference is dropped here so that it does not leak.
CTcPeer* CTcClient::GetTcPeer() {
    CSkepPeer* peer = GetPeer();
    auto* tc = dynamic_cast<CTcPeer*>(peer);
    if (peer && !tc) peer->Release();
    return tc;
}

// ---- identity ------------------------------------------------------------------------------------------

int CTcClient::SetClientText(int index, const char* value) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    static constexpr size_t kSizes[7] = {0, 1024, 64, 64, 64, 64, 64};
    if (index == 0) {
        // For index 0 the pointer itself is the value: the flags travel in its low 32 bits and
        // nothing is dereferenced.
        m_dwFlags = static_cast<DWORD>(reinterpret_cast<uintptr_t>(value));
        return 1;
    }
    if (index < 1 || index > 6) return 0;
    // A longer text is cut to fit with its NUL: at most 1023 bytes for index 1 and 63 for indexes
    // 2 to 6. NULL stores an empty text.
    std::snprintf(m_szTexts[index], kSizes[index], "%s", value ? value : "");
    return 1;
}

std::string CTcClient::GetClientText(int index) const {
    if (index < 1 || index > 6) return "";
    return ReadText(m_szTexts[index]);
}

// The number is part of the key of each storage this client opens, so it has to be set before
// dictionaries, notices or configurations are stored or loaded.
void CTcClient::SetQsid(int qsid, const char* tag) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    m_nQsid = qsid;
    CopyText(m_szBrokerTag, tag);
}

// Splits "major.minor.build"; parts left out count as 0, and a third dot ends the scan. With type
// 0 the version and build set here have no effect, since the getters then answer with the model's
// defaults.
void CTcClient::SetClientType(WORD type, const char* version) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    m_wClientType = type;
    std::string parts[3];
    int i = 0;
    for (const char* p = version ? version : ""; *p && i < 3; ++p) {
        if (*p == '.')
            ++i;
        else if (i < 3)
            parts[i] += *p;
    }
    const double major = std::atol(parts[0].c_str());
    const double minor = std::atol(parts[1].c_str());
    // One minor digit means tenths, otherwise hundredths: "5.1" gives 5.1, "5.01" gives 5.01 and
    // "5.12.3" gives 5.12 with build 3.
    m_fClientVersion = static_cast<float>(major + (parts[1].size() == 1 ? minor / 10 : minor / 100));
    m_wClientBuild = static_cast<WORD>(std::atol(parts[2].c_str()));
}

// Only the UID is kept as a plain member; the two secrets go into the sandbox, slot 1 and then
// slot 0, from where GetSecret reads them back.
void CTcClient::SetLoginIdentity(BYTE uidType, const char* uid, const char* secret1, const char* secret0) {
    {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        m_bUidType = uidType;
        CopyText(m_szUid, uid);
    }
    {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        m_sandbox->SetData(1, secret1);
    }
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    m_sandbox->SetData(0, secret0);
}

void CTcClient::SetSecret1(const char* secret) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    m_sandbox->SetData(1, secret);
}

// The size counts the NUL. A size of 1 can only hold an empty text, and with a smaller one nothing
// is written.
void CTcClient::GetSecret(int slot, char* buffer, int size) {
    if (!buffer || size <= 1) {
        if (buffer && size == 1) buffer[0] = 0;
        return;
    }
    // Emptied before the read, so that a slot that cannot be read leaves an empty text and not the
    // caller's old bytes.
    buffer[0] = 0;
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    // A buffer that holds any text takes it directly; a smaller one gets it cut through a copy,
    // whose written bytes (text and NUL) are wiped after.
    if (static_cast<size_t>(size) > CSandBox::kMaxText) {
        m_sandbox->GetData(slot, buffer, static_cast<size_t>(size));
        return;
    }
    const std::unique_ptr<char[]> text(new char[CSandBox::kMaxText + 1]);
    const int length = m_sandbox->GetData(slot, text.get(), CSandBox::kMaxText + 1);
    // A negative length means that no text was read; the caller keeps the empty text set above.
    if (length < 0) return;
    std::snprintf(buffer, static_cast<size_t>(size), "%s", text.get());
    sys::wipe(text.get(), static_cast<size_t>(length) + 1);
}

WORD CTcClient::GetClientType() const {
    const WORD type = Read(m_wClientType);
    return type ? type : m_pCliModel->GetDefaultClientType();
}

// Whether the client's own version counts depends on the type, not on the version, so a version of
// 0 set with a type is reported as 0. The lock keeps both from the same SetClientType call.
WORD CTcClient::GetClientVersion() const {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    return clibVersionFromFloat(m_wClientType ? m_fClientVersion : m_pCliModel->GetDefaultClientVersion());
}

WORD CTcClient::GetClientBuild() const {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    return m_wClientType ? m_wClientBuild : m_pCliModel->GetDefaultClientBuild();
}

BYTE CTcClient::GetCliType() const {
    const BYTE type = Read(m_bCliType);
    return type ? type : m_pCliModel->GetDefaultCliType();
}

// Here 255 marks "not set", because 0 is a valid subtype; the main type uses 0 for that.
BYTE CTcClient::GetCliSubType() const {
    const BYTE sub = Read(m_bCliSubType);
    return sub == 255 ? m_pCliModel->GetDefaultCliSubType() : sub;
}

IPADDR16 CTcClient::GetInternetAddress(CSkepPeer* peer, uint16_t* port) const {
    if (port) *port = 0;
    if (!peer) return IPADDR16{};
    return peer->GetPublicAddress(port);
}

// The address is packed with its first byte highest: 0x001122334455 gives 00 11 22 33 44 55, by
// shifts of 40 down to 0 bits. Without a peer all six bytes are 0.
void CTcClient::GetMac(CSkepPeer* peer, BYTE mac[6]) const {
    std::memset(mac, 0, 6);
    if (!peer) return;
    const UINT64 value = peer->GetMacAddress();
    for (int i = 0; i < 6; ++i) mac[i] = static_cast<BYTE>(value >> (8 * (5 - i)));
}

// A preset text 1 replaces the whole composition. Otherwise the facts come from the given peer, or
// from the client's current one when none is given; with no peer at all the text is composed from
// empty connection facts.
std::string CTcClient::GetMachineInfo(CSkepPeer* given) {
    const std::string preset = GetClientText(1);
    if (!preset.empty()) return preset;
    // Works on a copy, so the client lock is not held while the peer is asked and the JSON parsed.
    const std::string items = Read(m_machineItems);
    CSkepPeer* peer = given;
    if (!peer) peer = GetPeer();
    TAMachinePeerFacts facts;
    if (peer) {
        char text[64] = {};
        const IPADDR16 local = peer->GetLocalAddress();
        clibFormatIPAddr(local, text, sizeof(text));
        facts.localAddress = text;
        facts.localIsIPv4 = clibIsIPv4Addr(local) != FALSE;
        uint16_t port = 0;
        const IPADDR16 internet = GetInternetAddress(peer, &port);
        clibFormatIPAddr(internet, text, sizeof(text));
        facts.internetAddress = text;
        facts.internetPort = std::to_string(port);
        char socketName[128];
        CopyText(socketName, peer->GetConnectionText());
        facts.connectionText = socketName;
    }
    // The relay when one is set, else the proxy server.
    std::string proxy;
    const PROXYOPTIONS& options = m_pCliModel->m_PeerOpt.proxy;
    if (options.naType[1] != 0)
        proxy = options.szServer[1];
    else if (options.naType[0] != 0)
        proxy = options.szServer[0];
    // A "ProxyAddress" member in the machine items overrides the proxy found in the options. A
    // missing or null member, or items that are not a JSON object, leave that proxy in place.
    if (!items.empty()) {
        JsonVariantPtr item(JsonVariantParse(items.c_str(), 936, 936));
        if (item.Get() && JsonVariantGetType(item.Get()) == JT_OBJECT) {
            JsonVariantPtr member(JsonVariantGetMember(item.Get(), "ProxyAddress", 0));
            if (member.Get() && JsonVariantGetType(member.Get()) != JT_NULL) proxy = JsonVariantAsStr(member.Get(), 1);
        }
    }
    char program[260] = {};
    GetModuleFileName(nullptr, program, sizeof(program));
    const std::string text = CTAMachineInfo::Compose(m_pCliModel->GetMachine(), facts, nullptr, items.c_str(),
                                                     proxy.c_str(), ProgramTag(program).c_str(), "CTAClient5X");
    // Only a reference taken here by GetPeer is given back; a peer passed in still belongs to the
    // caller.
    if (peer && peer != given) peer->Release();
    return text;
}

// Reduces a path to its file name and converts it from UTF-8 to GB18030 (code page 54936). A
// failed conversion gives an empty tag.
std::string CTcClient::ProgramTag(const char* path) {
    char name[260] = {};
    clibExtractFileName(path ? path : "", name, sizeof(name));
    // Twice the input size, because a two-byte UTF-8 character can take four bytes in GB18030.
    char converted[520] = {};
    if (clibUtf8ToMultiByte(name, 54936, converted, sizeof(converted)) < 0) return "";
    return converted;
}

// ---- server values ---------------------------------------------------------------------------------

void CTcClient::SetQos(int bestSite, int netDelay, int backDelay, int connects, int maxConnects, int weight) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    // The order is that of kQosKeys in WriteConnectProfile, which pairs keys and values by index;
    // change both together.
    const int values[6] = {bestSite, netDelay, backDelay, connects, maxConnects, weight};
    std::memcpy(m_qos, values, sizeof(m_qos));
    // Also starts the session clock that RecordSessionUsed measures from.
    m_llConnectTime = clibGetTimeMillis();
}

void CTcClient::SetServerValues(const DWORD values[5]) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    std::memcpy(m_serverValues, values, sizeof(m_serverValues));
}

void CTcClient::GetServerValues(DWORD values[5]) const {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    std::memcpy(values, m_serverValues, sizeof(m_serverValues));
}

// Storages are not touched here. The next OpenChecked sees that its recorded code pages differ and
// empties the storage. The profile keeps the code page it was constructed with.
void CTcClient::SetCodePages(int a, int b) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    m_nCodePageA = a;
    m_nCodePageB = b;
}

void CTcClient::SetBranchName(const char* name) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    CopyText(m_szBranchName, name);
    m_profile->GetSection("Summary", 1).SetString("BRANCHNAME", m_szBranchName);
}

void CTcClient::SetField110(const char* text) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    CopyText(m_szField110, text);
}

// ---- dictionaries and the branch cache ---------------------------------------------------------------

CTcDict* CTcClient::BuildDict(const void* data, DWORD length, BYTE md5[16]) {
    // The caller owns the new dictionary. NULL or empty data gives an empty dictionary with an
    // all-zero digest, never NULL, so callers can swap the result in without a check.
    auto* dict = new CTcDict();
    std::memset(md5, 0, 16);
    if (data && length) {
        dict->m_dict.ImportFromBuf(data, length, 0);
        // The digest covers the raw bytes as received, not the parsed dictionary.
        MD5Digest(data, length, md5);
    }
    return dict;
}

// Opens the branch or the entry storage and makes sure that its content fits the client's code
// pages. The storage stays locked until CloseCacheStorage, so each caller must close a non-NULL
// result. Callers hold m_lock, as the ids and code pages are read directly.
CTcCacheStorage* CTcClient::OpenChecked(bool branch) {
    CTcCacheStorage* storage =
        branch ? m_pCliModel->OpenBranchStorage(m_nQsid, static_cast<int>(m_dwSumBranch))
               : m_pCliModel->OpenEntryStorage(m_nQsid, m_wBranchId ? m_wBranchId : m_wEntryPointId);
    if (!storage) return nullptr;
    // An unmarked storage counts as written in the model's code page. With the model at 936, a
    // client at 936 keeps such a storage, while a client switched to 65001 has it emptied and
    // marked 65001.
    const int cpA = storage->GetInt(STORAGE_CODE_PAGE_A, m_pCliModel->GetCodePage());
    const int cpB = storage->GetInt(STORAGE_CODE_PAGE_B, m_pCliModel->GetCodePage());
    if (cpA != m_nCodePageA || cpB != m_nCodePageB) {
        // Clearing comes first because it would also remove the two marks written next. Without
        // the marks, the following open would compare against the model's default again.
        storage->Clear();
        storage->SetInt(STORAGE_CODE_PAGE_A, m_nCodePageA);
        storage->SetInt(STORAGE_CODE_PAGE_B, m_nCodePageB);
    }
    return storage;
}

void CTcClient::SetEntryDict(int n, const void* data, DWORD length) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    // Maps any number onto the two entry dictionaries by its lowest bit, which keeps the array
    // index in range.
    n &= 1;
    CTcDict* dict = BuildDict(data, length, m_entryMd5[n]);
    // After the swap the local pointer holds the old dictionary. Its release drops only the
    // client's reference, so a reader that got it from GetEntryDict can go on using it.
    std::swap(dict, m_entryDicts[n]);
    if (dict) dict->Release();
    if (CTcCacheStorage* storage = OpenChecked(false)) {
        storage->SetItem(static_cast<BYTE>(n), data, data ? length : 0);
        m_pCliModel->CloseCacheStorage(storage);
    }
}

// Rebuilds both entry dictionaries from the cache. Without a storage, or for an item without data,
// the old dictionary is replaced by an empty one and its digest zeroed.
void CTcClient::ReloadEntryDicts() {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    CTcCacheStorage* storage = OpenChecked(false);
    for (int n = 0; n < 2; ++n) {
        // The pointer refers to the storage's own data, so the storage must stay open until both
        // dictionaries are built.
        const BYTE* data = storage ? storage->GetData(static_cast<BYTE>(n)) : nullptr;
        const DWORD length = storage ? storage->GetLength(static_cast<BYTE>(n)) : 0;
        CTcDict* dict = BuildDict(data, length, m_entryMd5[n]);
        std::swap(dict, m_entryDicts[n]);
        if (dict) dict->Release();
    }
    if (storage) m_pCliModel->CloseCacheStorage(storage);
}

BOOL CTcClient::SetFuncDict(int type, const void* data, DWORD length) {
    if (!CLIB_VERIFY_TEXT(type >= 0 && type < kFuncDictCount, "cFuncType < ARRAYSIZE(m_amd5Dicts)")) return FALSE;
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    CTcDict* dict = BuildDict(data, length, m_funcMd5[type]);
    // The length is taken as 0 for NULL data, in line with the empty dictionary and the zero
    // digest built from it.
    m_funcLength[type] = data ? length : 0;
    std::swap(dict, m_funcDicts[type]);
    if (dict) dict->Release();
    // The limit also keeps the item numbers within 6 to 9.
    if (type < kStoredFuncDicts) {
        if (CTcCacheStorage* storage = OpenChecked(true)) {
            storage->SetItem(static_cast<BYTE>(BRANCH_FUNC_DICT + type), data, data ? length : 0);
            m_pCliModel->CloseCacheStorage(storage);
        }
    }
    return TRUE;
}

// The reference is added under the lock, so a concurrent SetEntryDict cannot free the dictionary
// in between. The caller must release it.
CTcDict* CTcClient::GetEntryDict(int n) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    CTcDict* dict = m_entryDicts[n & 1];
    if (dict) dict->AddRef();
    return dict;
}

CTcDict* CTcClient::GetFuncDict(int type) {
    if (type < 0 || type >= kFuncDictCount) return nullptr;
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    CTcDict* dict = m_funcDicts[type];
    if (dict) dict->AddRef();
    return dict;
}

// Converts the held texts from the client's code page to the model's second one. It must run once
// per set of texts, after they are stored or loaded, and with m_lock held; a second run would
// convert text that is already converted.
void CTcClient::ConvertNoticeTexts() {
    for (std::string& text : m_noticeTexts) {
        std::vector<char> buffer(text.begin(), text.end());
        // The conversion works in place, so the buffer gets room for twice the bytes and a NUL: 10
        // bytes of text get a buffer of 21.
        buffer.resize(text.size() * 2 + 1, 0);
        clibConvertChineseCodePage(buffer.data(), static_cast<int>(buffer.size()), static_cast<UINT>(m_nCodePageA),
                                   static_cast<UINT>(m_pCliModel->GetSecondCodePage()), FALSE);
        text = buffer.data();
    }
}

// With a first text the notice is replaced, cached and announced. With NULL in its place nothing
// is stored and the event repeats the number and id already held.
void CTcClient::SetBranchNotice(CTcJob* job, int number, int id, const char* t1, const char* t2, const char* t3) {
    std::unique_lock<std::recursive_mutex> lock(m_lock);
    if (t1) {
        m_nNoticeNumber = number;
        m_nNoticeId = id;
        m_noticeTexts[0] = t1;
        m_noticeTexts[1] = t2 ? t2 : "";
        m_noticeTexts[2] = t3 ? t3 : "";
        // Has to come before ConvertNoticeTexts: the cache keeps the unconverted texts, and
        // LoadBranchCache converts them after reading.
        if (CTcCacheStorage* storage = OpenChecked(true)) {
            storage->SetInt(BRANCH_NOTICE_NUMBER, number);
            storage->SetInt(BRANCH_NOTICE_ID, id);
            for (int i = 0; i < 3; ++i)
                storage->SetItem(static_cast<BYTE>(BRANCH_NOTICE_TEXT + i), m_noticeTexts[i].c_str(),
                                 static_cast<DWORD>(m_noticeTexts[i].size() + 1));
            m_pCliModel->CloseCacheStorage(storage);
        }
        ConvertNoticeTexts();
    }
    // Copied while the lock is held, because the event is sent after it is released and another
    // thread may by then have set a new notice.
    const int noticeNumber = m_nNoticeNumber, noticeId = m_nNoticeId;
    // The event hook is the application's code; running it without the client lock keeps it from
    // blocking other threads or deadlocking with them.
    lock.unlock();
    m_pCliModel->NotifyEvent(this, TCEVENT_BRANCH_NOTICE, noticeNumber, reinterpret_cast<uintptr_t>(job),
                             static_cast<uintptr_t>(noticeId));
}

void CTcClient::SetConfigs(const char* text, int length) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (!text) return;
    // A negative length means that the text ends at its NUL.
    const int n = length < 0 ? static_cast<int>(std::strlen(text)) : length;
    // Taken over the text without a NUL, as LoadBranchCache does on the stored copy, so both give
    // the same digest for the same configuration.
    MD5Digest(text, static_cast<size_t>(n), m_configsMd5);
    m_profile->GetSection("Configs", 1).ImportIniText(text, n, m_nCodePageA);
    if (CTcCacheStorage* storage = OpenChecked(true)) {
        // The copy supplies the closing NUL that is stored with the text; the caller's buffer need
        // not have one when a length is given.
        std::string stored(text, static_cast<size_t>(n));
        storage->SetItem(BRANCH_CONFIGS, stored.c_str(), static_cast<DWORD>(stored.size() + 1));
        m_pCliModel->CloseCacheStorage(storage);
    }
}

// Replaces the notice, the configuration digest and the function dictionaries with what the cache
// holds for the summary branch, so m_dwSumBranch must be set first. A storage that cannot be
// opened is treated like an empty one.
void CTcClient::LoadBranchCache() {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    CTcCacheStorage* storage = OpenChecked(true);
    // Reads a stored text up to its NUL, but never past the stored length, so an item without a
    // NUL is still read within its bounds.
    auto text = [&](BYTE key) -> std::string {
        const BYTE* data = storage ? storage->GetData(key) : nullptr;
        const DWORD length = storage ? storage->GetLength(key) : 0;
        return data ? std::string(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), length))
                    : std::string();
    };
    if (storage && storage->Has(BRANCH_NOTICE_NUMBER)) {
        m_nNoticeNumber = storage->GetInt(BRANCH_NOTICE_NUMBER, 0);
        m_nNoticeId = storage->GetInt(BRANCH_NOTICE_ID, 0);
        for (int i = 0; i < 3; ++i) m_noticeTexts[i] = text(static_cast<BYTE>(BRANCH_NOTICE_TEXT + i));
        ConvertNoticeTexts();
    } else {
        // Without this, the notice of a branch loaded earlier would stay with the client.
        m_nNoticeNumber = m_nNoticeId = 0;
        for (std::string& t : m_noticeTexts) t.clear();
    }
    // Zeroed first, so that the digest stays all zero when no configuration is stored.
    std::memset(m_configsMd5, 0, sizeof(m_configsMd5));
    const std::string configs = text(BRANCH_CONFIGS);
    if (!configs.empty()) {
        MD5Digest(configs.data(), configs.size(), m_configsMd5);
        m_profile->GetSection("Configs", 1).ImportIniText(configs.c_str(), static_cast<int>(configs.size()), m_nCodePageA);
    }
    // Covers the types that are never stored as well: they get an empty dictionary, so none from
    // an earlier load stays behind.
    for (int type = 0; type < kFuncDictCount; ++type) {
        const BYTE key = static_cast<BYTE>(BRANCH_FUNC_DICT + type);
        const bool stored = storage && type < kStoredFuncDicts;
        const BYTE* data = stored ? storage->GetData(key) : nullptr;
        const DWORD length = stored ? storage->GetLength(key) : 0;
        CTcDict* dict = BuildDict(data, length, m_funcMd5[type]);
        m_funcLength[type] = length;
        std::swap(dict, m_funcDicts[type]);
        if (dict) dict->Release();
    }
    // Closed only now, because the data pointers used in the loop belong to the storage.
    if (storage) m_pCliModel->CloseCacheStorage(storage);
}

// ---- login answers ------------------------------------------------------------------------------

void CTcClient::SplitSummary(const char* text) {
    // The fields are counted from 1: "12,1001,NAME,X" gives branch 12, UID 1001, name NAME and
    // last field X.
    char branch[64] = {};
    clibGetField(text, branch, sizeof(branch), 1, ',');
    m_dwSumBranch = static_cast<DWORD>(clibStrToLong(branch));
    clibGetField(text, m_szSumUid, sizeof(m_szSumUid), 2, ',');
    clibGetField(text, m_szSumName, sizeof(m_szSumName), 3, ',');
    clibGetField(text, m_szSumYmt, sizeof(m_szSumYmt), 4, ',');
    // The summary text carries no UID type; 255 marks it as unknown until a full answer supplies
    // one.
    m_bSumUidType = 255;
}

// A structure 101 answer carries the summary in its message field, others in their cookies. An
// empty text leaves the earlier summary values unchanged.
void CTcClient::ParseLoginSummary(CIXCommon* ix) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (!ix) return;
    char text[1024] = {};
    if (std::atol(ix->GetStructName()) == 101)
        ix->GetErrmsg(text, sizeof(text));
    else
        ix->GetCookies(text, sizeof(text));
    if (text[0]) SplitSummary(text);
}

// Writes the fields of the row the answer stands on, so the caller must have moved to that row.
// Fields in kNamedLoginFields are left out, and at most 260 fields are looked at.
void CTcClient::WriteFieldKeys(CXMLProfileSection& section, CIXCommon* ix) {
    const int count = std::min(ix->GetFieldNum(), 260);
    for (int i = 0; i < count; ++i) {
        const WORD id = ix->GetFieldIDAt(i);
        if (std::find(std::begin(kNamedLoginFields), std::end(kNamedLoginFields), id) != std::end(kNamedLoginFields))
            continue;
        char key[16];
        std::snprintf(key, sizeof(key), "F%d", id);
        section.SetString(key, ItemText(ix, id, 2047).c_str());
    }
}

// Expects the answer to stand on its first row and the summary members to be filled, since both
// are copied from here.
void CTcClient::WriteLoginProfile(CIXCommon* ix, int structId) {
    CXMLProfileSection login = m_profile->GetSection("LoginInfo", 1);
    login.SetTime("CreateTime", m_tCreate);
    login.SetInt("Qsid", m_nQsid);
    login.SetInt("Branch", static_cast<int>(m_wBranchId));
    login.SetString("UID", m_szUid);
    login.SetInt("UIDType", static_cast<int>(m_bUidType));

    CXMLProfileSection summary = m_profile->GetSection("Summary", 1);
    summary.SetUInt("Branch", m_dwSumBranch);
    summary.SetString("UID", m_szSumUid);
    summary.SetInt("UIDType", static_cast<int>(m_bSumUidType));
    summary.SetString("Name", m_szSumName);
    summary.SetString("YMT", m_szSumYmt);
    summary.SetString("BranchName", "");
    summary.SetString("QXDM", ItemText(ix, 220, 1023).c_str());
    summary.SetString("QXMC", ItemText(ix, 221, 1023).c_str());
    summary.SetString("XXQX", ItemText(ix, 1218, 1023).c_str());
    summary.SetString("GTLB", ItemText(ix, 1234, 1023).c_str());
    summary.SetString("L2USER", "");
    summary.SetString("L2PASS", "");

    CXMLProfileSection uid = m_profile->GetSection("UID", 1);
    uid.SetString("Branch", ItemText(ix, 1212, 63).c_str());
    uid.SetString("UID", ItemText(ix, 120, 63).c_str());
    uid.SetString("UName", ItemText(ix, 122, 63).c_str());
    WriteFieldKeys(uid, ix);
    // Has to come before the sub-user rows: it reads field 1215 from the current row, and the row
    // loop moves the answer on.
    WriteConnectProfile(ix);

    // Sub-users: every row after the first of the full answer.
    WriteSubUidRows(ix, structId == 101 ? 2 : 1);
}

// Here row 1 is already a sub-user, unlike in the full login answer, whose first row is the main
// user.
void CTcClient::WriteSubUids(CIXCommon* ix) {
    if (ix) WriteSubUidRows(ix, 1);
}

void CTcClient::WriteSubUidRows(CIXCommon* ix, DWORD firstRow) {
    CXMLProfileSection subs = m_profile->GetSection("SubUIDs", 1);
    // Rows count from 1. The loop ends at the first row that cannot be reached or has no data, so
    // an answer with too few rows writes nothing.
    for (DWORD row = firstRow; ix->SeekToRow(row) && ix->HasMoreData(); ++row) {
        CXMLProfileSection sub = subs.GetSubSection("SubUID", 2);
        std::string branch = ItemText(ix, 1212, 63);
        // A sub-user row without a branch or a name takes that of the main user from the summary.
        if (branch.empty()) branch = std::to_string(m_dwSumBranch);
        std::string name = ItemText(ix, 122, 63);
        if (name.empty()) name = m_szSumName;
        sub.SetString("Branch", branch.c_str());
        sub.SetString("UID", ItemText(ix, 120, 63).c_str());
        sub.SetString("UName", name.c_str());
        WriteFieldKeys(sub, ix);
    }
}

// Finds the first fitting rule and builds both texts. Tunnel "GW1" in mode 3 with the gateway flag
// clear and a cipher gives "GW1(QORGW,GMSSL+)" and "GMSSL+|QORSSL". No tunnel in mode 3, with flag
// and cipher both clear, gives "REDIRECT(STDGW,GMSSL)" and "GMSSL|CLEAR".
void CTcClient::ChannelTexts(const char* tunnel, int connectMode, bool gmsslGateway, bool sessionCipher,
                             std::string* tunnelInfo, std::string* securityInfo) {
    const bool hasTunnel = tunnel && *tunnel;
    const bool mode3 = connectMode == 3;
    for (const ChannelRule& r : kChannelRules) {
        if (r.tunnel != hasTunnel) continue;
        if (r.mode3 == 1 && !mode3) continue;
        if (r.mode3 == 1 && r.gateway != static_cast<int>(gmsslGateway)) continue;
        *tunnelInfo = hasTunnel ? std::string(tunnel) + r.tunnelText : std::string(r.tunnelText);
        const char* word = sessionCipher ? r.withCipher : r.without;
        char text[64];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
        // Only this pattern has two places to fill, so the calls differ in their arguments; a new
        // pattern with another number of places needs its own branch.
        if (std::strcmp(r.pattern, "%s|%s") == 0)
            std::snprintf(text, sizeof(text), r.pattern, "GMSSL", word);
        else
            std::snprintf(text, sizeof(text), r.pattern, word);
#pragma GCC diagnostic pop
        *securityInfo = text;
        return;
    }
}

// Writes what is known of the current connection. Without a TC peer it returns at once and the
// sections keep what they held.
void CTcClient::WriteConnectProfile(CIXCommon* ix) {
    CTcPeer* peer = GetTcPeer();
    if (!peer) return;
    // Turns NULL into an empty text and keeps at most 259 bytes.
    auto cut = [](const char* text) { return std::string(text ? text : "").substr(0, 259); };
    CXMLProfileSection connect = m_profile->GetSection("ConnectInfo", 1);
    connect.SetString("CreateTime", TimeText(std::time(nullptr)).c_str());
    char address[64] = {};
    uint16_t port = 0;
    clibFormatIPAddr(GetInternetAddress(peer, &port), address, sizeof(address));
    connect.SetString("InetIp", address);
    clibFormatIPAddr(peer->GetLocalAddress(), address, sizeof(address));
    connect.SetString("LocalIp", address);
    BYTE mac[6];
    GetMac(peer, mac);
    char macText[16];
    std::snprintf(macText, sizeof(macText), "%02X%02X%02X%02X%02X%02X", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
    connect.SetString("LocalMac", macText);
    connect.SetString("DestName", cut(peer->GetNameText()).c_str());
    connect.SetString("DestHost", cut(peer->GetHostText()).c_str());
    connect.SetInt("DestPort", static_cast<int>(peer->GetHostPort()));
    connect.SetString("OemQstag", cut(m_szBrokerTag).c_str());
    connect.SetString("ServDesc", cut(peer->GetServerDescription()).c_str());
    std::string tunnel, security;
    // Site flag 1 is passed as the gateway flag and site flag 0 as the session cipher; swapping
    // them would pick a different rule and word.
    ChannelTexts(peer->GetTunnelText(), peer->GetConnectMode(), peer->GetSiteFlag(1) != 0, peer->GetSiteFlag(0) != 0,
                 &tunnel, &security);
    connect.SetString("TCPTunnelInfo", tunnel.c_str());
    connect.SetString("SSLSecurityInfo", security.c_str());
    // No SSL session is ever made here, so there is no "SSLInfo".

    // Proxy credentials are never kept, not even in memory.
    const PROXYOPTIONS& proxy = peer->m_PeerOpt.proxy;
    CXMLProfileSection proxyInfo = m_profile->GetSection("ProxyInfo", 1);
    proxyInfo.SetInt("Type", proxy.naType[0]);
    proxyInfo.SetString("Server", proxy.szServer[0]);
    proxyInfo.SetInt("Port", static_cast<int>(proxy.nPort[0]));
    // Tells only whether the proxy asks for a login.
    proxyInfo.SetString("Authorization", proxy.bAuth[0] ? "***" : "");

    static constexpr const char* kQosKeys[6] = {"BestSite", "NetworkDelay", "BackEndDelay", "ConnectNum", "MaxConnectNum",
                                                "QosWeight"};
    CXMLProfileSection qos = m_profile->GetSection("Qos", 1);
    for (int i = 0; i < 6; ++i) qos.SetInt(kQosKeys[i], m_qos[i]);
    qos.SetInt("ConnectUsed", peer->GetConnectDelay());
    qos.SetInt("SSLUsed", 0);

    CXMLProfileSection status = m_profile->GetSection("ServerStatus", 1);
    status.SetString("StartupTime", TimeText(m_tServerStartup).c_str());
    status.SetString("Status", ItemText(ix, 1215, 63).c_str());
    status.SetInt("VipHost", peer->GetServerOption(7));
    status.SetInt("ScntrSupported", peer->GetScntrSupported());
    status.SetInt("ScntrErrCtlOn", peer->GetScntrErrCtlOn());
    static constexpr const char* kOptionKeys[4] = {"IsHasScntr", "IsHasIcntr", "IsHasCcntr", "Is4XStyle"};
    CXMLProfileSection options = m_profile->GetSection("ServerOption", 1);
    // Option numbers start at 1 while the key array starts at 0, hence the shift: option 1 is
    // "IsHasScntr" and option 4 "Is4XStyle".
    for (int bit = 1; bit <= 4; ++bit) options.SetInt(kOptionKeys[bit - 1], peer->GetServerOption(bit));
    CXMLProfileSection security8 = m_profile->GetSection("SecurityMode", 1);
    for (int i = 0; i < 8; ++i) {
        // Makes the keys "T0" to "T7", one for each security flag.
        const char key[3] = {'T', static_cast<char>('0' + i), 0};
        security8.SetInt(key, peer->GetSecurityFlag(i));
    }
    peer->Release();
}

// Writes an answer into a section of the given name: first the description of its fields, then a
// "Value" entry for each row.
void CTcClient::ExportAnswer(CIXCommon* ix, const char* name) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (!ix || !name) return;
    CXMLProfileSection section = m_profile->GetSection(name, 1);
    section.SetString("TimeStamp", TimeText(std::time(nullptr)).c_str());
    CXMLProfileSection fields = section.GetSubSection("Fields", 1);
    const int count = ix->GetFieldNum();
    for (int i = 0; i < count; ++i) {
        const IXFIELDINFO* info = ix->GetFieldInfoAt(i);
        if (!CLIB_VERIFY_TEXT(info != nullptr, "pFieldInfo != NULL")) continue;
        CXMLProfileSection field = fields.GetSubSection("Field", 2);
        field.SetInt("ID", static_cast<int>(info->FieldID));
        field.SetInt("Type", static_cast<int>(info->DataType));
        field.SetInt("Align", static_cast<int>(info->DispFlag));
        field.SetInt("Width", static_cast<int>(info->ExpType));
        // One byte longer than the field and zeroed, so that a name filling its whole array still
        // ends in a NUL.
        char fieldName[sizeof(info->FieldName) + 1] = {};
        std::memcpy(fieldName, info->FieldName, sizeof(info->FieldName));
        field.SetString("Name", fieldName);
        field.SetInt("Hiden", static_cast<int>(info->Showflag));
    }
    // An answer with a negative return number is an error; only its time stamp and field
    // descriptions are exported.
    if (ix->GetReturnNo() < 0) return;
    CXMLProfileSection values = section.GetSubSection("Values", 1);
    for (DWORD row = 1; ix->SeekToRow(row) && ix->HasMoreData(); ++row) {
        CXMLProfileSection value = values.GetSubSection("Value", 2);
        for (int i = 0; i < count; ++i) {
            char key[16];
            std::snprintf(key, sizeof(key), "F%d", ix->GetFieldIDAt(i));
            value.SetString(key, ItemText(ix, ix->GetFieldIDAt(i), 2047).c_str());
        }
    }
}

// Takes over a login answer. A structure 101 answer fills the summary from its first row and
// writes the profile; any other supplies only the summary text and the message. The branch cache
// is loaded in both cases.
void CTcClient::OnLoginAnswer(CIXCommon* ix) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (!ix) return;
    // Runs first because the row fields of a full answer are more precise and must overwrite the
    // values split from the summary text.
    ParseLoginSummary(ix);
    m_loginMessage.clear();
    const int structId = static_cast<int>(std::atol(ix->GetStructName()));
    if (structId == 101) {
        // The field reads below and in WriteLoginProfile work on the current row, so the answer
        // has to stand on the first one.
        ix->SeekToRow(1);
        m_loginMessage = ItemText(ix, 149, 4095);
        m_dwSumBranch = static_cast<DWORD>(clibStrToLong(ItemText(ix, 1212, 63).c_str()));
        CopyText(m_szSumUid, ItemText(ix, 120, 63).c_str());
        const std::string uidType = ItemText(ix, 125, 15);
        // An empty field means that the type is unknown (255), which keeps it apart from a real
        // type 0.
        m_bSumUidType = uidType.empty() ? 255 : static_cast<BYTE>(std::atol(uidType.c_str()));
        CopyText(m_szSumName, ItemText(ix, 122, 63).c_str());
        WriteLoginProfile(ix, structId);
    } else {
        char message[4096] = {};
        ix->GetErrmsg(message, sizeof(message));
        m_loginMessage = message;
    }
    // Must follow the summary, as m_dwSumBranch selects the storage; earlier it would load the
    // branch of the previous login.
    LoadBranchCache();
    if (CTcCacheStorage* user = m_pCliModel->OpenUserStorage(m_nQsid, static_cast<int>(m_dwSumBranch), m_szSumUid))
        m_pCliModel->CloseCacheStorage(user);
}

// An answer without the field empties the held text, since ItemText then returns an empty one.
void CTcClient::TakeField1248(CIXCommon* ix) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (!ix) return;
    ix->SeekToRow(1);
    CopyText(m_szField1248, ItemText(ix, 1248, 1023).c_str());
}

void CTcClient::RecordSessionUsed() {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    const INT64 now = clibGetTimeMillis();
    // Milliseconds since SetQos. Should the clock stand before the connect time, 0 is recorded and
    // not a negative duration.
    const INT64 used = now >= m_llConnectTime ? now - m_llConnectTime : 0;
    m_profile->GetSection("Session", 1).SetString("SessionUsed", std::to_string(used).c_str());
}

// ---- state -----------------------------------------------------------------------------------------

void CTcClient::SetState(int state) {
    int old;
    {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        old = m_nState;
        if (state == old) return;
        if (state == TCSTATE_RETRY_PENDING) ++m_nAttempts;
        if (state == TCSTATE_LOGGED_IN) m_nAttempts = 0;
        m_nState = state;
    }
    // Called without the lock, so that the application's handler can wait for other threads that
    // use this client. Old and new state are passed along because the member may have changed
    // again by then.
    m_pCliModel->NotifyClientState(this, old, state);
}

int CTcClient::GetState() {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    return m_nState;
}

DWORD CTcClient::GetConnSerial() {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    return m_dwConnSerial;
}

DWORD CTcClient::NextConnSerial() {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    // The serial skips 0 when it wraps: 0xFFFFFFFF is followed by 1.
    if (++m_dwConnSerial == 0) m_dwConnSerial = 1;
    return m_dwConnSerial;
}

// Decides whether an action may run now. For actions 4 and 5 the question has a side effect: a
// TRUE answer uses up the pending signal, so asking again gives FALSE until a new signal arrives.
BOOL CTcClient::IsActionDue(int action, time_t now) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (!m_bEnabled || action < 0 || action > 5) return FALSE;
    const TCMODELSETTINGS& s = m_pCliModel->m_settings;
    const bool closed = m_nState == TCSTATE_CLOSED || m_nState == TCSTATE_CLOSED_BY_SERVER ||
                        m_nState == TCSTATE_RETRY_PENDING;
    switch (action) {
    case 0:
        return closed && s.bAutoReconnect;
    case 1:
        // Unlike the other actions, a timed retry is not due after a close by the server. With an
        // interval of 5 and a limit of 3, a last attempt at 100 makes it due from 105 on while
        // fewer than 3 attempts are counted; a limit of 0 means no limit.
        return (m_nState == TCSTATE_RETRY_PENDING || m_nState == TCSTATE_CLOSED) &&
               now >= m_tLastAttempt + s.nRetryIntervalSeconds && (s.nRetryLimit == 0 || s.nRetryLimit > m_nAttempts);
    case 2:
        return (closed || (s.bQueuedReconnect && m_nState == TCSTATE_RELOGGING)) && s.bAction2;
    case 3:
        return closed;
    default:
        // The state is tested first, so a signal that arrives while the client is not closed stays
        // pending until it is.
        return closed && m_nPendingSignal.exchange(0) != 0;
    }
}

// Restarts the retry interval and drops a waiting signal, so that the attempt now begun is not
// followed at once by a second one.
void CTcClient::MarkAttempt(time_t t) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    m_nPendingSignal = 0;
    m_tLastAttempt = t;
}

// The event goes out before the connect job is made, so the hook hears of the action ahead of the
// job's own notifications. Returns 1 when the action was due and 0 otherwise.
int CTcClient::RunDueAction(int action, time_t now) {
    if (!IsActionDue(action, now)) return 0;
    m_pCliModel->NotifyEvent(this, TCEVENT_DUE_ACTION, action, 0, 0);
    if (CTcJob* job = CreateConnectJob()) job->Release();
    return 1;
}

// The caller gets a reference on the job and must release it.
CTcJob* CTcClient::CreateConnectJob() {
    return new CTcJob(this, 0, TCJOB_RECONNECT, SKEPJOB_SELF_OWNED, nullptr, nullptr, TCJOB_SKIP_PRECHECK);
}

// ---- heartbeat ------------------------------------------------------------------------------------

void CTcClient::OnHeartbeat(CThdCtx*) { Heartbeat(std::time(nullptr), clibGetTimeMillis()); }

// Reseals the secrets when their key is old enough, then sends a heartbeat if one is due and drops
// a silent connection. Both arguments must describe the same moment, one in seconds and one in
// milliseconds.
void CTcClient::Heartbeat(time_t now, INT64 nowMs) {
    if (now - m_tLastReseal >= kResealSeconds) {
        // New key material: read every slot, reset, write them back.
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        static constexpr size_t kSlotSizes[CSandBox::kSlotCount] = {4096, 4096, 4096, 1024};
        std::vector<std::vector<char>> slots;
        for (int i = 0; i < CSandBox::kSlotCount; ++i) {
            slots.emplace_back(kSlotSizes[i], 0);
            m_sandbox->GetData(i, slots.back().data(), slots.back().size());
        }
        // Every slot must have been read before this, as the reset discards the key material that
        // the stored texts were sealed with.
        m_sandbox->Reset();
        for (int i = 0; i < CSandBox::kSlotCount; ++i) {
            m_sandbox->SetData(i, slots[static_cast<size_t>(i)].data());
            std::fill(slots[static_cast<size_t>(i)].begin(), slots[static_cast<size_t>(i)].end(), 0);
        }
        m_tLastReseal = now;
    }
    const TCMODELSETTINGS& s = m_pCliModel->m_settings;
    std::unique_lock<std::recursive_mutex> lock(m_lock);
    // Outside these four states there is no session to keep alive. The reseal above is not bound
    // by this and runs in any state.
    if (m_nState != TCSTATE_LOGGED_IN && m_nState != TCSTATE_LOGGING_IN && m_nState != TCSTATE_RELOGGING &&
        m_nState != TCSTATE_LOGGING_OUT)
        return;
    CSkepPeer* peer = GetPeer();
    if (!peer) return;
    // In millisecond mode any send postpones the heartbeat: with 20 seconds set, it is due 20000
    // ms after the last send. Otherwise only the time since the last heartbeat counts.
    const bool due = s.bHeartbeatMillis ? nowMs - peer->m_llLastSend >= INT64{s.nHeartbeatSeconds} * 1000
                                        : now - peer->m_tHeartbeat >= s.nHeartbeatSeconds;
    // Adding 0 is an atomic read of the busy counter. With the idle-only setting, a busy peer gets
    // no heartbeat this time.
    if (due && (!s.bHeartbeatIdleOnly || InterlockedExchangeAdd(&peer->m_nBusy, 0) == 0)) {
        peer->m_tHeartbeat = now;
        // The old value decides: only the caller that finds 0 makes a job, so heartbeats do not
        // pile up on a slow connection. The others take their increment back below.
        const LONG before = InterlockedExchangeAdd(&peer->m_nHeartbeatInFlight, 1);
        // Released so that the job is not created under the client lock; the reference from
        // GetPeer keeps the peer alive meanwhile.
        lock.unlock();
        if (before == 0) {
            CTcJob* job = new CTcJob(this, 0, TCJOB_HEARTBEAT, SKEPJOB_SELF_OWNED, nullptr, nullptr, TCJOB_SKIP_PRECHECK);
            job->Release();
        } else {
            InterlockedExchangeAdd(&peer->m_nHeartbeatInFlight, -1);
        }
        lock.lock();
    }
    if (!s.bNoIdleDrop) {
        lock.unlock();
        // The limit is two heartbeat periods and one second: with 20 seconds set, a peer that has
        // received nothing for 41000 ms is disconnected. This too happens without the lock.
        if (nowMs - peer->m_llLastRecv >= INT64{s.nHeartbeatSeconds} * 2000 + 1000) peer->Disconnect(2, 21, nullptr, FALSE);
        lock.lock();
    }
    peer->Release();
}
