/*
 * Ties TC clients, peers, cache storages and hooks to one engine object and runs the reconnect
 * cycle. Connection events fill m_reconnQueue; a ProcessReconnects pass turns its entries into
 * connect jobs on m_lstReconnRunJobs, and finished jobs come back through m_lstReconnEndJobs for
 * the next pass to retire. Entries on these three lists own a reference, so whoever swaps a list
 * out must release what it took. m_clientLock guards the client and reconnect lists, m_storageLock
 * the storage map and m_hookLock the hooks. A storage from OpenCacheStorage must be closed by the
 * thread that opened it.
 */
#include "tcapi/TcCliModel.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

#include "clib/DeviceId.h"
#include "clib/Files.h"
#include "clib/Profile.h"
#include "clib/clibReportVerify.h"
#include "clib/clibText.h"
#include "crypto/MD5.h"
#include "platform/sys/Settings.h"
#include "taapi/TAPrintLog.h"
#include "taapi/TAWire.h"
#include "tcapi/TcClient.h"
#include "tcapi/TcJob.h"
#include "tcapi/TcPeer.h"
#include "tcapi/TcSslConnect.h"

using ta_wire::CopyText;

namespace {

// Device-identifier files. Their keys only obscure the files (they are no protection) and are
// settings like every other built-in key; each file reads back only on the machine that wrote it.
struct DeviceIdFile {
    const char* name;
    const char* prefix;
    const char* suffix;
    // Names the setting that holds the file's key, not the key itself.
    const char* keySetting;
};
constexpr const char* kDeviceIdIni = "tcapi-device.ini";
constexpr DeviceIdFile kGuidFile = {".tcapi-guid", "TC:", "", "Tokens.tc_machine_id_key"};
constexpr DeviceIdFile kDevGuidFile = {".tcapi-dev", "TCD:", ":END", "Tokens.tc_device_id_key"};
constexpr DeviceIdFile kInstGuidFile = {".tcapi-inst", "TCI:", ":END", "Tokens.tc_install_id_key"};

// The argument made absolute, or the program's folder when it is empty; with a trailing "/".
void ResolvePath(const char* arg, char* out, int size) {
    char given[260] = {};
    if (arg && *arg)
        CopyText(given, sizeof(given), arg);
    else
        clibGetModuleDirectory(nullptr, given, sizeof(given));
    // When no absolute form comes back, the path is used as it was given.
    if (clibGetAbsolutePath(given, out, size) <= 0) CopyText(out, static_cast<size_t>(size), given);
    const size_t n = std::strlen(out);
    // The slash is added only if it and the terminator fit: in a 260-byte buffer a path of 258
    // characters gets one, a path of 259 does not.
    if (n && out[n - 1] != '/' && n + 1 < static_cast<size_t>(size)) std::strcat(out, "/");
}

}  // namespace

// The constructing thread is remembered in m_creator, and ProcessReconnects does nothing on any
// other, so build the model on the thread that will drive the reconnects. A worker count of zero
// or less becomes one.
CTcCliModel::CTcCliModel(const char* homePath, const char* workPath, const char* uorg, const char* uid, int workers,
                         WORD clientType, BYTE requestCipher)
    : CSysRSManager(nullptr),
      CSkepCliModel(this, 0, workers <= 0 ? 1 : workers),
      m_bRequestCipher(requestCipher),
      m_wClientType(clientType),
      m_creator(std::this_thread::get_id()) {
    ResolvePath(homePath, m_szHomePath, sizeof(m_szHomePath));
    ResolvePath(workPath, m_szWorkPath, sizeof(m_szWorkPath));
    // A null workPath does not turn the cache files on, although m_szWorkPath still becomes the
    // program's folder. An empty string means the same folder but does turn them on.
    // OpenCacheStorage passes the flag to each storage it makes.
    if (workPath) {
        m_bCacheEnabled = TRUE;
        const std::string folder = std::string(m_szWorkPath) + kCacheFolder;
        CopyText(m_szCacheFolder, sizeof(m_szCacheFolder), folder.c_str());
        clibCreateDirectoryTree(m_szCacheFolder);
    }
    CTAMachineInfo::Fill(m_machine);
    LoadDeviceIds();
    // A broker whose servers do not sign may turn the check off, as for the engine.
    if (sys::Settings::shared().flag("allow_unsigned_servers").value_or(false)) {
        SetAllowUnsignedServers(TRUE);
        m_settings.bPeerOption = 0;
        TAPrintLog(2, "allow_unsigned_servers is on: TC server keys are taken unsigned");
    }
    CopyText(m_szOrg, sizeof(m_szOrg), uorg ? uorg : kDefaultName);
    CopyText(m_szUser, sizeof(m_szUser), uid ? uid : kDefaultName);
    m_version.SetRegistryKey(kVersionKey);
    m_pDefaultSsl = CreateSSLConnect();
    // The timer thread drives the clients' heartbeats and the requests' time-outs (the heartbeat
    // after its own step time-out), so an unanswered request ends its job instead of holding it.
    SetTimer(TRUE);
    SetPeerTimeouts(TRUE);
}

// Clearing m_bStarted first stops the timer work and keeps late connection events from queueing
// clients again. Shutdown runs while the lists, groups and storages still exist, and the default
// SSL object outlives Cleanup().
CTcCliModel::~CTcCliModel() {
    m_bStarted = false;
    Shutdown(5);
    ReleaseReconnectLists();
    {
        std::lock_guard<std::mutex> lock(m_groupLock);
        for (auto& [id, group] : m_groups) group.sslOption.Reset();
        m_groups.clear();
    }
    {
        std::lock_guard<std::recursive_mutex> lock(m_storageLock);
        m_storages.clear();
    }
    Cleanup();
    // Jobs that ended during the clean-up reported to the lists again.
    ReleaseReconnectLists();
    DestroySSLConnect(m_pDefaultSsl);
    m_pDefaultSsl = nullptr;
}

// Swapping empties the lists at once, so a second call cannot release the same reference twice.
// The releases run without m_clientLock, whatever a last one sets off.
void CTcCliModel::ReleaseReconnectLists() {
    std::vector<TCRECONNENTRY> queue;
    std::vector<CTcJob*> run, ended;
    {
        std::lock_guard<std::recursive_mutex> lock(m_clientLock);
        queue.swap(m_reconnQueue);
        run.swap(m_lstReconnRunJobs);
        ended.swap(m_lstReconnEndJobs);
    }
    for (TCRECONNENTRY& e : queue) e.client->Release();
    for (CTcJob* job : run) job->Release();
    for (CTcJob* job : ended) job->Release();
}

// Fills three identifiers of different reach: one per home folder, one per login, one per login
// and program folder. Login and folder enter the file names as 32 hex digits, which keeps
// separators out of the path and makes the added length fixed.
void CTcCliModel::LoadDeviceIds() {
    char login[256] = {};
    DWORD size = sizeof(login);
    if (!::GetUserName(login, &size) || !login[0]) CopyText(login, sizeof(login), "root");
    char program[260] = {};
    clibGetModuleDirectory(nullptr, program, sizeof(program));
    char loginHex[33], programHex[33];
    MD5HexDigestOfString(login, loginHex);
    MD5HexDigestOfString(program, programHex);
    const std::string shared = clibGetSharedDir();
    const std::string ini = shared + kDeviceIdIni;

    auto load = [](const std::string& path, const DeviceIdFile& f, BOOL builtIn, char* out) {
        char cut[260];
        CopyText(cut, sizeof(cut), path.c_str());
        BOOL created = FALSE;
        const sys::SecretString key = sys::Settings::shared().secret(f.keySetting);
        // Without a key the file is not looked up at all. Either failure leaves the identifier as
        // an empty string.
        if (key.empty() || !clibGetDeviceId(cut, builtIn, f.prefix, f.suffix, key.reveal().data(), out, 64, &created)) out[0] = 0;
        return created;
    };
    load(std::string(m_szHomePath) + kGuidFile.name, kGuidFile, FALSE, m_machine.szMachineId);
    // The INI entries are written only when load reports a new identifier. They tell which login
    // and program folder the hashed file names stand for.
    if (load(shared + loginHex + kDevGuidFile.name, kDevGuidFile, TRUE, m_machine.szDeviceId))
        WritePrivateProfileString(login, "_", loginHex, ini.c_str());
    if (load(shared + loginHex + programHex + kInstGuidFile.name, kInstGuidFile, TRUE, m_machine.szInstallId))
        WritePrivateProfileString(login, programHex, program, ini.c_str());
}

BOOL CTcCliModel::SetCallback(JobCallback callback, int param) {
    m_pfnJob = callback;
    m_nJobParam = param;
    return TRUE;
}

// A replaced hook can still be running, or about to run, when this returns, because NotifyEvent
// works on its own copy. What the old hook uses must live on until such calls are over.
void CTcCliModel::SetEventHook(EventHook hook) {
    std::lock_guard<std::mutex> lock(m_hookLock);
    m_eventHook = std::move(hook);
}

void CTcCliModel::SetRequestHook(RequestHook hook) {
    std::lock_guard<std::mutex> lock(m_hookLock);
    m_requestHook = std::move(hook);
}

void CTcCliModel::SetReportHook(ReportHook hook) {
    std::lock_guard<std::mutex> lock(m_hookLock);
    m_reportHook = std::move(hook);
}

// ---- clients and peers ------------------------------------------------------------------------------

CTcClient* CTcCliModel::CreateClient(DWORD flags) {
    auto* client = new CTcClient(this, flags);
    std::lock_guard<std::recursive_mutex> lock(m_clientLock);
    // The list adds no reference of its own; ReleaseClient drops the one the client was created
    // with.
    m_clients.push_back(client);
    return client;
}

void CTcCliModel::ReleaseClient(CTcClient* client) {
    if (!client) return;
    {
        std::lock_guard<std::recursive_mutex> lock(m_clientLock);
        // Leaving the list first keeps later passes from picking the client up. A pass that
        // already took its snapshot holds a reference, so the client lives until that pass lets
        // go.
        m_clients.remove(client);
    }
    client->AttachPeer(nullptr);
    client->Release();
}

size_t CTcCliModel::ClientCount() {
    std::lock_guard<std::recursive_mutex> lock(m_clientLock);
    return m_clients.size();
}

CTcPeer* CTcCliModel::CreatePeer(int serverType) {
    auto* peer = new CTcPeer(this, serverType);
    sys::SecretString key = sys::Settings::shared().secret(kPeerKeySetting);
    std::string text(key.reveal());
    peer->SetBlowfishKeyText(text.c_str());
    std::fill(text.begin(), text.end(), '\0');
    return peer;
}

// ---- cache storages ------------------------------------------------------------------------------------

std::string CTcCliModel::ScrambleUid(const char* uid) {
    std::vector<BYTE> bytes;
    const size_t n = uid ? strnlen(uid, 259) : 0;
    bytes.assign(uid, uid + n);
    for (size_t i = 0; i < n; ++i) bytes[i] ^= i == 0 ? 0x97 : bytes[n - 1];
    char text[260] = {};
    clibBase64Encode(bytes.data(), static_cast<int>(n), text, sizeof(text));
    // URL-safe letters, so that a server's UID can never make a path of the file name.
    for (char* p = text; *p; ++p) {
        if (*p == '+') *p = '-';
        if (*p == '/') *p = '_';
    }
    return text;
}

CTcCacheStorage* CTcCliModel::OpenHostStorage(const char* host, int port) {
    char name[260];
    std::snprintf(name, sizeof(name), "HOST-%s(%d)-2.TCS", host ? host : "", port);
    return OpenCacheStorage(name, FALSE);
}

// The numbers are padded to a least width: qsid 7 with entry 12 gives "7-ENTRY-0012-2.TCS".
CTcCacheStorage* CTcCliModel::OpenEntryStorage(int qsid, int entryKey) {
    char name[260];
    std::snprintf(name, sizeof(name), "%d-ENTRY-%04d-2.TCS", qsid, entryKey);
    return OpenCacheStorage(name, FALSE);
}

CTcCacheStorage* CTcCliModel::OpenBranchStorage(int qsid, int branch) {
    char name[260];
    std::snprintf(name, sizeof(name), "%d-BRANCH-%08d-2.TCS", qsid, branch);
    return OpenCacheStorage(name, FALSE);
}

CTcCacheStorage* CTcCliModel::OpenUserStorage(int qsid, int branch, const char* uid) {
    char name[260];
    std::snprintf(name, sizeof(name), "%d-USER-%d-%s-2.TCS", qsid, branch, ScrambleUid(uid).c_str());
    // TRUE makes a user storage leave memory with its last user, while host, entry and branch
    // storages stay until the model is destroyed.
    return OpenCacheStorage(name, TRUE);
}

CTcCacheStorage* CTcCliModel::OpenCacheStorage(const char* name, BOOL temporary) {
    CTcCacheStorage* storage = nullptr;
    {
        std::lock_guard<std::recursive_mutex> lock(m_storageLock);
        // The name alone picks the storage. A later open with another temporary flag gets the
        // existing storage with the flag it was made with.
        auto& slot = m_storages[name ? name : ""];
        if (!slot) slot.reset(new (std::nothrow) CTcCacheStorage(m_szCacheFolder, name, m_bCacheEnabled, temporary));
        storage = slot.get();
        if (!CLIB_VERIFY_TEXT(storage != nullptr, "pCacheStorage != NULL")) {
            m_storages.erase(name ? name : "");
            return nullptr;
        }
        // Counted under m_storageLock before the wait for the data lock, so that a thread closing
        // a droppable storage cannot erase it under one that is still waiting.
        storage->AddUse();
    }
    // m_storageLock is already free here; held during this wait, it would stall the opening and
    // closing of all other storages. The locks are recursive, so one thread may open a storage
    // twice and must then close it twice. Threads that hold two storages at once must open them in
    // the same order, or they can block each other.
    storage->LockData();
    storage->Load();
    storage->LockState(TRUE);
    return storage;
}

// Saves while both locks are held, so no other holder changes the image during the write. The
// caller must not use the pointer afterwards: the last close of a droppable storage deletes it.
void CTcCliModel::CloseCacheStorage(CTcCacheStorage* storage) {
    if (!CLIB_VERIFY_TEXT(storage != nullptr, "pCacheStorage != NULL")) return;
    storage->Save();
    storage->UnlockData();
    storage->LockState(FALSE);
    std::lock_guard<std::recursive_mutex> lock(m_storageLock);
    if (storage->IsDropWhenUnused() && storage->DropUse() <= 0) m_storages.erase(storage->GetName());
}

BOOL CTcCliModel::HasCacheStorage(const char* name) {
    std::lock_guard<std::recursive_mutex> lock(m_storageLock);
    return m_storages.count(name ? name : "") != 0;
}

// Tries the number as decimal text first, 17 as "17", and then the name. One success is enough;
// FALSE means that both failed.
BOOL CTcCliModel::VerifyWithCertificate(int number, const char* name, const void* data, int length,
                                        const BYTE* signature, int sigLength) {
    char byNumber[16];
    std::snprintf(byNumber, sizeof(byNumber), "%d", number);
    if (CSkepCliModel::VerifyWithCertificate(byNumber, data, length, signature, sigLength)) return TRUE;
    return CSkepCliModel::VerifyWithCertificate(name ? name : "", data, length, signature, sigLength);
}

// Zero is left out when the counter wraps, so 0 can stand for no serial: after 0xFFFFFFFF the
// increment gives 0 and a second one gives 1.
DWORD CTcCliModel::NextJobSerial() {
    LONG v = InterlockedIncrement(&m_nJobSerial);
    if (v == 0) v = InterlockedIncrement(&m_nJobSerial);
    return static_cast<DWORD>(v);
}

DWORD CTcCliModel::NextRequestSerial() {
    LONG v = InterlockedIncrement(&m_nRequestSerial);
    if (v == 0) v = InterlockedIncrement(&m_nRequestSerial);
    return static_cast<DWORD>(v);
}

// ---- notifications ---------------------------------------------------------------------------------

bool TCPUSHHEAD::Read(const BYTE* body, DWORD length) {
    if (!body || length < kFixedSize) return false;
    kind = body[0];
    // The fields are packed without padding, 8, 4 and 2 bytes at offsets 1, 9 and 13, so they are
    // copied instead of read through a cast pointer that would be misaligned.
    std::memcpy(&value64, body + 1, sizeof(value64));
    std::memcpy(&value32, body + 9, sizeof(value32));
    std::memcpy(&value16, body + 13, sizeof(value16));
    // The text need not be terminated in the body. It ends at the first zero byte, at the body's
    // end or after kTextMost bytes, whichever comes first; a body of exactly kFixedSize gives an
    // empty text.
    const size_t room = std::min<size_t>(length - kFixedSize, kTextMost);
    const size_t n = strnlen(reinterpret_cast<const char*>(body + kFixedSize), room);
    std::memcpy(text, body + kFixedSize, n);
    text[n] = '\0';
    return true;
}

void CTcCliModel::NotifyJob(void* object, int code) {
    if (m_pfnJob) m_pfnJob(this, object, code, m_nJobParam);
}

void CTcCliModel::NotifyEvent(CTcClient* client, int code, int64_t value, uintptr_t a, uintptr_t b) {
    EventHook hook;
    {
        std::lock_guard<std::mutex> lock(m_hookLock);
        // The copy lets the hook run without the lock. m_hookLock is not recursive, so a hook that
        // calls SetEventHook would otherwise block itself.
        hook = m_eventHook;
    }
    if (hook) hook(this, client, code, value, a, b);
}

void CTcCliModel::NotifyClientState(CTcClient* client, int oldState, int newState) {
    NotifyEvent(client, TCEVENT_CLIENT_STATE, 0, static_cast<uintptr_t>(oldState), static_cast<uintptr_t>(newState));
}

void CTcCliModel::OnConnectionEvent(CTcClient* client, int oldState, BOOL connectFailed, int errType, int errCode) {
    NotifyEvent(client, TCEVENT_CONNECTION, oldState, static_cast<uintptr_t>(connectFailed),
                static_cast<uintptr_t>(errType));
    NotifyEvent(client, TCEVENT_CONNECTION_CODE, errType, static_cast<uintptr_t>(errCode), 0);
    // Error type 4 is still reported through both events, but does not queue the client.
    if (!client || !m_settings.bReconnect || !m_bStarted || errType == 4) return;
    TCRECONNENTRY entry;
    entry.client = client;
    entry.eventCode = errType;
    entry.eventValue = errCode;
    entry.detail1 = oldState;
    entry.detail2 = connectFailed ? 1 : 0;
    // This reference belongs to the queue entry; ProcessReconnects or ReleaseReconnectLists gives
    // it back. A client may be queued several times, and a pass still starts it at most once.
    client->AddRef();
    std::lock_guard<std::recursive_mutex> lock(m_clientLock);
    m_reconnQueue.push_back(entry);
}

// Success and failure both put the job on m_lstReconnEndJobs. Until a pass retires it there, the
// job stays on the running list and its client gets no new one.
void CTcCliModel::OnReconnectSucceeded(CTcClient* client, CTcJob* job, int count) {
    NotifyEvent(client, TCEVENT_RECONNECTED, count, reinterpret_cast<uintptr_t>(job), 0);
    if (!job || !m_settings.bReconnect || !m_bStarted) return;
    job->AddRef();
    std::lock_guard<std::recursive_mutex> lock(m_clientLock);
    m_lstReconnEndJobs.push_back(job);
}

void CTcCliModel::OnReconnectFailed(CTcClient* client, CTcJob* job, int count, BOOL limitReached) {
    NotifyEvent(client, TCEVENT_RECONNECT_FAILED, count, reinterpret_cast<uintptr_t>(job),
                static_cast<uintptr_t>(limitReached));
    if (!job || !m_settings.bReconnect || !m_bStarted) return;
    job->AddRef();
    std::lock_guard<std::recursive_mutex> lock(m_clientLock);
    m_lstReconnEndJobs.push_back(job);
}

void CTcCliModel::NotifyRequest(const TCREQUESTNOTE& note) {
    RequestHook hook;
    {
        std::lock_guard<std::mutex> lock(m_hookLock);
        hook = m_requestHook;
    }
    if (hook) hook(this, note);
}

void CTcCliModel::ReportText(CTcClient* client, CTcJob* job, const char* format, ...) {
    ReportHook hook;
    {
        std::lock_guard<std::mutex> lock(m_hookLock);
        hook = m_reportHook;
    }
    if (!hook || !format) return;
    std::vector<char> text(kReportSize, 0);
    va_list args;
    va_start(args, format);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    // A longer text is cut to kReportSize - 1 characters, and the terminator always fits.
    std::vsnprintf(text.data(), text.size(), format, args);
#pragma GCC diagnostic pop
    va_end(args);
    hook(this, client, job, text.data());
}

// With reconnect off, the client runs its due action and that result is returned. With it on, a
// due action leads to a reconnect pass instead, and the result is 0 whatever the pass starts.
int CTcCliModel::PreRequestCheck(CTcClient* client, int kind, time_t now) {
    if (!m_bStarted || !client) return 0;
    if (!m_settings.bReconnect) return client->RunDueAction(kind, now);
    if (client->IsActionDue(kind, now)) {
        client->SignalEvent();
        ProcessReconnects(client, now);
    }
    return 0;
}

size_t CTcCliModel::QueuedReconnects() {
    std::lock_guard<std::recursive_mutex> lock(m_clientLock);
    return m_reconnQueue.size();
}

size_t CTcCliModel::RunningReconnects() {
    std::lock_guard<std::recursive_mutex> lock(m_clientLock);
    return m_lstReconnRunJobs.size();
}

// One pass retires ended jobs, gathers candidates from the queue and from clients that are due,
// then starts a job for each candidate without a running one. The argument only narrows the due
// check to one client; queue entries and ended jobs of all clients are handled either way.
void CTcCliModel::ProcessReconnects(CTcClient* only, time_t now) {
    // The thread test comes first so that a foreign thread leaves the busy flag alone. On the
    // creating thread the flag stops a nested pass, as when an event hook leads back to
    // PreRequestCheck.
    if (std::this_thread::get_id() != m_creator || m_bReconnBusy.exchange(true)) return;
    std::vector<TCRECONNENTRY> queue;
    std::vector<CTcJob*> ended;
    std::vector<CTcClient*> clients;
    {
        std::lock_guard<std::recursive_mutex> lock(m_clientLock);
        // Events that arrive during the pass go into the emptied lists and wait for the next one,
        // so the loops below work on fixed sets.
        queue.swap(m_reconnQueue);
        ended.swap(m_lstReconnEndJobs);
        if (only) {
            clients.push_back(only);
        } else {
            clients.assign(m_clients.begin(), m_clients.end());
        }
        for (CTcClient* c : clients) c->AddRef();
    }

    // Ended jobs first, so that their clients may start again in this pass.
    for (CTcJob* job : ended) {
        CTcClient* client = job->GetTcClient();
        const int limit = m_settings.nReconnLimit;
        // A limit of 0 means none. With a limit of 3, an attempt count of 3 reports 1 to the hook
        // and a count of 2 reports 0.
        const bool reached = client && limit != 0 && client->GetAttemptCount() >= limit;
        NotifyEvent(client, TCEVENT_RECONN_ENDED, reached ? 1 : 0, reinterpret_cast<uintptr_t>(job), 0);
        {
            std::lock_guard<std::recursive_mutex> lock(m_clientLock);
            auto it = std::find(m_lstReconnRunJobs.begin(), m_lstReconnRunJobs.end(), job);
            if (it != m_lstReconnRunJobs.end()) {
                m_lstReconnRunJobs.erase(it);
                // This is the running list's reference, dropped only if the job was still on that
                // list. The ended list's own reference goes after the block.
                job->Release();
            }
        }
        job->Release();
    }

    std::vector<CTcClient*> starting;  // one reference each
    auto consider = [&](CTcClient* client, int code, int64_t value, uintptr_t first) {
        int keep = 1;
        // The hook gets the address of keep as its last argument and can write 0 there to veto the
        // start. That address, like the queue entry's, is valid only during the call.
        NotifyEvent(client, code, value, first, reinterpret_cast<uintptr_t>(&keep));
        // A client that is both queued and due raises both events but is added once. A veto on one
        // event does not undo the other's consent.
        if (!keep || std::find(starting.begin(), starting.end(), client) != starting.end()) return;
        client->AddRef();
        starting.push_back(client);
    };
    for (TCRECONNENTRY& e : queue) {
        consider(e.client, TCEVENT_RECONN_QUEUED, e.eventCode, reinterpret_cast<uintptr_t>(&e));
        e.client->Release();
    }
    for (CTcClient* c : clients) {
        if (c->IsActionDue(4, now)) consider(c, TCEVENT_RECONN_DUE, 4, 0);
        c->Release();
    }

    for (CTcClient* client : starting) {
        bool running = false;
        {
            std::lock_guard<std::recursive_mutex> lock(m_clientLock);
            // Searching by client keeps these passes to one connect job per client at a time. A
            // client skipped here is not queued again; it needs a new event or a due time.
            for (CTcJob* job : m_lstReconnRunJobs) running = running || job->GetTcClient() == client;
        }
        if (!running) {
            client->MarkAttempt(now);
            CTcJob* job = client->CreateConnectJob();
            {
                std::lock_guard<std::recursive_mutex> lock(m_clientLock);
                m_lstReconnRunJobs.push_back(job);
            }
            NotifyEvent(client, TCEVENT_RECONN_STARTED, client->GetAttemptCount(), reinterpret_cast<uintptr_t>(job), 0);
        }
        client->Release();
    }
    m_bReconnBusy = false;
}

void CTcCliModel::OnTimerTick(CThdCtx*) {
    if (!m_bStarted) return;
    const time_t now = std::time(nullptr);
    m_tLastTick = now;
    // With the last check at 100, a tick at 104 is too early and one at 105 checks.
    const bool checkDue = now - m_tLastCheck.load() >= 5;
    if (checkDue) m_tLastCheck = now;
    // The two hold flags stop the check only when both are set. The check time has already moved
    // on, so a check allowed just after this tick waits for the next interval.
    if (checkDue && m_settings.bCheckOn && !(m_settings.bCheckHoldA && m_settings.bCheckHoldB) &&
        m_settings.bCheckAllowed)
        CheckClients(now);
    if (m_settings.bReconnect) ProcessReconnects(nullptr, now);
}

void CTcCliModel::CheckClients(time_t now) {
    // The references keep a client alive if it is released meanwhile, and let the actions below
    // run without m_clientLock.
    std::vector<CTcClient*> snapshot;
    {
        std::lock_guard<std::recursive_mutex> lock(m_clientLock);
        for (CTcClient* c : m_clients) {
            c->AddRef();
            snapshot.push_back(c);
        }
    }
    for (CTcClient* c : snapshot) {
        if (m_settings.bReconnect) {
            // With reconnect on, the tick only signals the client; otherwise the due action runs
            // right here on the timer's thread.
            if (c->IsActionDue(1, now)) c->SignalEvent();
        } else {
            c->RunDueAction(1, now);
        }
        c->Release();
    }
}

void CTcCliModel::OnJobFinished(CSkepJob* job) {
    // The callback sees the job before the base class does its own finishing work on it.
    NotifyJob(job, TCNOTIFY_JOB_FINISHED);
    CSkepCliModel::OnJobFinished(job);
}

void CTcCliModel::OnAsyncJobFinished(CSkepJob* job) { NotifyJob(job, TCNOTIFY_JOB_FINISHED); }
